#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ek {

// What the caller asks of the generic input box.
struct InputBoxRequest
{
    QString caption;
    QString message;
    bool showGlobalSearch = false; // the "Perform Global Search" check box
    QString instruction;
    int maxLength = 15;
    QString editMask;              // a QLineEdit input mask; empty for none
    QString letterCase = QStringLiteral("U"); // "U" upper case, "L" as typed, anything else lower case
};

struct InputBoxResult
{
    bool accepted = false;
    QString text;              // padded with blanks and cut to exactly maxLength
    bool globalSearch = true;  // the check box state
};

// A small modal dialog asking for one line of text: caption, a centred word-wrapped message, an
// optional instruction, one edit field, "&Ok" and an optional "Perform Global Search" check box.
// Enter moves to the next control, Esc cancels.
class InputBoxGeneric : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    explicit InputBoxGeneric(const InputBoxRequest& request, QWidget* parent = nullptr);

    InputBoxResult result() const;  // hides QDialog::result(): use dialogResult() for the code
    int dialogResult() const { return QDialog::result(); }

    QLineEdit* edit() const { return m_edit; }
    QCheckBox* globalSearch() const { return m_globalSearch; }
    QPushButton* okButton() const { return m_ok; }
    QLabel* messageLabel() const { return m_message; }

    // Fits `typed` to the field: letter case applied, padded with blanks and cut to `maxLength`.
    static QString fitted(const QString& typed, int maxLength, const QString& letterCase);

    // Shows the box modally and returns what the user chose. Goes through the installed runner when
    // one is set (tests answer there without a window).
    static InputBoxResult ask(const InputBoxRequest& request, QWidget* parent = nullptr);
    using Runner = std::function<InputBoxResult(const InputBoxRequest&)>;
    static void setRunner(Runner runner);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    InputBoxRequest m_request;
    QLabel* m_message;
    QLabel* m_instruction;
    QLineEdit* m_edit;
    QCheckBox* m_globalSearch;
    QPushButton* m_ok;
};

} // namespace ek
