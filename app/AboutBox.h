#pragma once

#include "app/LoadedModules.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace ek {

class WdSqlDatabase;

// What the about box tells besides the program's own version information.
struct AboutBoxDetails
{
    QString programFile;         // the module described: the running program
    QString configurationFile;   // the suite's configuration file in use
    QString databaseAccessType;  // the engine of the evidence connection ("SQLite", "PostgreSQL")
};

// The details of the running program over its evidence connection.
AboutBoxDetails programAboutDetails(const WdSqlDatabase& evidence);

// The about box (frmAbout): the program's names, version, configuration file and database engine,
// and on a second page the program file and libraries loaded in the process with their versions.
class AboutBox : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    static constexpr QSize clientSize{668, 360};
    enum Column
    {
        NameColumn,
        VersionColumn,
        PathColumn
    };

    explicit AboutBox(const AboutBoxDetails& details, QWidget* parent = nullptr);

    // Where the list of loaded modules comes from; tests give one that fails.
    using ModuleSnapshot = std::function<std::optional<QList<LoadedModule>>()>;
    void setModuleSnapshot(ModuleSnapshot snapshot) { m_snapshot = std::move(snapshot); }

    // "File Versions": the list filled and shown, or the About page kept when there is no snapshot.
    void showFileVersions();
    void showAboutPage();
    // A click on a column header: that column ascending, or the same column reversed.
    void sortByColumn(int column);

    bool fileVersionsShown() const;
    // The text of a row ("Program Group", "Module", ...), for hosts and tests.
    QString rowValue(const QString& caption) const;
    QTreeWidget* fileVersionsList() const { return m_versions; }
    QPushButton* fileVersionsButton() const { return m_fileVersionsButton; }
    int sortColumn() const { return m_sortColumn; }
    bool sortDescending() const { return m_sortDescending; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* createAboutPage(const AboutBoxDetails& details);
    QWidget* createVersionsPage();
    void applySort();

    QStackedWidget* m_pages = nullptr;
    QTreeWidget* m_versions = nullptr;
    QPushButton* m_fileVersionsButton = nullptr;
    QPushButton* m_aboutOk = nullptr;
    QPushButton* m_versionsOk = nullptr;
    QHash<QString, QLabel*> m_rows;
    ModuleSnapshot m_snapshot;
    QString m_filename;
    int m_sortColumn = 0;
    bool m_sortDescending = false;
};

// Creates the about box over `parent`, shows it modally and frees it.
void showAboutBox(const AboutBoxDetails& details, QWidget* parent);

} // namespace ek
