#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace ek {

class DataSetModel;
class NameIndexModule;

// The person search of the master name index: the user narrows the index by typing the start of a
// last name, a first name or an MNI number, or a whole date of birth, and chooses a person from the
// grid. Opened on a person's MNI number it shows that person only, read-only.
class NameIndexSearchDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    enum class Field
    {
        LastName,
        FirstName,
        BirthDate,
        MniNo
    };

    // How long typing may pause before the search runs.
    static constexpr int searchDelayMs = 250;

    explicit NameIndexSearchDialog(NameIndexModule& module, QWidget* parent = nullptr);
    ~NameIndexSearchDialog() override;

    // Everything before showing: an empty number opens the search on the first page of the index; a
    // number shows that person read-only. Database errors are raised to the caller.
    void setUp(const QString& mniNo);
    bool isViewOnly() const { return m_viewOnly; }

    // Runs the search on what the fields hold now (typing runs it after a short pause). A date of
    // birth that is not complete, or text the search cannot use, is told in the message line and
    // shows no rows.
    void runSearch();

    // The MNI number confirmed; empty when the dialog was cancelled.
    const QString& chosenMniNo() const { return m_chosen; }

    QLineEdit* searchEdit(Field field) const;
    QTableView* grid() const { return m_grid; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    void done(int result) override;

    // Lets the user choose a person (empty number) or view one; returns the chosen number, empty when
    // none. Goes through the installed runner when one is set (tests answer there without a window).
    static QString choosePerson(NameIndexModule& module, const QString& mniNo, QWidget* parent = nullptr);
    using Runner = std::function<QString(NameIndexModule& module, const QString& mniNo)>;
    static void setRunner(Runner runner);

private:
    QLineEdit* addSearchEdit(const char* objectName, const QString& label, int maxLength);
    void buildGrid();
    void updateButtons();
    void showMessage(const QString& text);

    NameIndexModule& m_module;
    QLineEdit* m_lastName = nullptr;
    QLineEdit* m_firstName = nullptr;
    QLineEdit* m_birthDate = nullptr;
    QLineEdit* m_mniNo = nullptr;
    DataSetModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_searchTimer = nullptr;
    bool m_viewOnly = false;
    QString m_chosen;
};

// The link to the master name index that the evidence windows call: lets the user choose a person
// (with an empty `mniNo`) or view the person of `mniNo`, and returns the chosen person's MNI number,
// empty when none. Only one link runs at a time: a call while one is open returns empty at once.
// The login and module names say who asks; the search itself does not depend on them. Database
// errors are raised to the caller, and the next call starts afresh.
QString masterNameIndexLink(NameIndexModule& module, const QString& mniNo, const QString& loginName,
                            const QString& moduleName, QWidget* parent = nullptr);

} // namespace ek
