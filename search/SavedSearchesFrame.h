#pragma once

#include "search/SavedSearch.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QTimer;

namespace ek {

class AccessModule;
class SavedSearchStore;
class WdMSQuery;
class WdSqlDatabase;

// The current user's saved searches of this program, by name: save under a generated name and
// rename in place, open (hands the stored search string to the host), delete, refresh.
class SavedSearchesFrame : public QWidget
{
    Q_OBJECT
  public:
    explicit SavedSearchesFrame(QWidget* parent = nullptr);
    ~SavedSearchesFrame() override;

    std::function<void(const QString& searchString)> onOpenSearch;

    // The frame takes over the item's caption and click (show/hide toggle).
    void setShowHideSavedSearchesMenuItem(QAction* item);
    QAction* showHideSavedSearchesMenuItem() const { return m_showHideItem; }
    // The host's splitter beside the frame, shown and hidden with it.
    void setSavedSearchesSplitter(QSplitter* splitter);
    void setFrameVisible(bool visible);
    bool frameVisible() const { return m_frameVisible; }

    void setConnection(WdSqlDatabase* connection);
    WdSqlDatabase* connection() const;
    // Writing either reloads the list.
    void setProgramName(const QString& name);
    QString programName() const { return m_programName; }
    void setPerNo(const QString& perNo);
    QString perNo() const { return m_perNo; }
    void setUseWindowsFontsAndColors(bool value);
    bool useWindowsFontsAndColors() const { return m_useWindowsFontsAndColors; }
    void setEntryIcon(const QIcon& icon);

    // Uses the access module's employee connection and follows its logins (unless mobile terminal).
    void attachToAccessModule(AccessModule& access);

    void saveSearch(const QString& searchState, const QString& searchSummary);
    void loadSearchList();
    void refreshSavedList();
    void openSelected();
    void deleteSelected();
    void renameSelected();

    QListWidget* list() const { return m_list; }
    QMenu* popupMenu() const { return m_popupMenu; }
    QAction* openAction() const { return m_openAction; }
    QAction* deleteAction() const { return m_deleteAction; }
    QAction* renameAction() const { return m_renameAction; }
    QAction* refreshAction() const { return m_refreshAction; }
    // The saved-searches query ("qrySavedSearches").
    WdMSQuery* query() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void applyColours();
    void fillList();
    QListWidgetItem* addEntry(const QString& caption, const SavedSearch& search);
    static SavedSearch entrySearch(const QListWidgetItem* item);
    QListWidgetItem* selectedEntry() const;
    bool captionTaken(const QString& caption, const QListWidgetItem* except) const;
    QString nextFreeName() const;
    void selectRow(int row);
    void captionEdited(QListWidgetItem* item);
    void updateMenuItemCaption();

    QGroupBox* m_groupBox = nullptr;
    QListWidget* m_list = nullptr;
    QMenu* m_popupMenu = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QAction* m_renameAction = nullptr;
    QAction* m_refreshAction = nullptr;
    QTimer* m_makeVisibleTimer = nullptr;
    std::unique_ptr<SavedSearchStore> m_store;
    QPointer<QAction> m_showHideItem;
    QPointer<QSplitter> m_splitter;
    QString m_programName;
    QString m_perNo;
    QIcon m_entryIcon;
    bool m_useWindowsFontsAndColors = false;
    bool m_frameVisible = true;
    // Set while the list is filled in code, so that caption changes are not taken for renames.
    bool m_filling = false;
};

} // namespace ek
