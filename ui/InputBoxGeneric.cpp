/*
 * Builds a modal one-line input dialog from an InputBoxRequest. It recases text as the user types
 * and turns the outcome into an InputBoxResult whose text is padded or cut to maxLength. ask()
 * either runs the dialog or, when a runner has been installed with setRunner, hands the request to
 * that runner, and no window is created.
 */
#include "ui/InputBoxGeneric.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ek {

namespace {

InputBoxGeneric::Runner& installedRunner()
{
    // One runner for the whole program, empty until setRunner is called; setting an empty function
    // brings back the real dialog.
    static InputBoxGeneric::Runner runner;
    return runner;
}

// Client heights with and without the global-search check box.
constexpr int heightWithCheckBox = 105;
constexpr int heightWithoutCheckBox = 75;

} // namespace

InputBoxGeneric::InputBoxGeneric(const InputBoxRequest& request, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_request(request), m_message(new QLabel(request.message, this)),
      m_instruction(new QLabel(request.instruction, this)), m_edit(new QLineEdit(this)),
      m_globalSearch(new QCheckBox(QStringLiteral("Perform Global Search"), this)),
      m_ok(new QPushButton(QStringLiteral("&Ok"), this))
{
    setWindowTitle(request.caption);
    setModal(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_instruction->setVisible(!request.instruction.isEmpty());
    // The field always allows at least one character, even when maxLength is zero or negative.
    m_edit->setMaxLength(qMax(1, request.maxLength));
    if (!request.editMask.isEmpty())
        m_edit->setInputMask(request.editMask);
    m_globalSearch->setChecked(true);
    m_globalSearch->setVisible(request.showGlobalSearch);
    // Ok is not a default button: keyPressEvent handles Enter by moving focus instead of pressing
    // Ok.
    m_ok->setDefault(false);
    m_ok->setAutoDefault(false);

    // "L" keeps text as typed, so it gets no handler. Only user edits (textEdited) are recased,
    // and the cursor is put back because setText moves it to the end. For example, typing "a"
    // after "AB" gives "ABA" with the cursor at 3.
    if (request.letterCase != QLatin1String("L")) {
        const bool upper = request.letterCase == QLatin1String("U");
        connect(m_edit, &QLineEdit::textEdited, this, [this, upper](const QString& text) {
            const QString cased = upper ? text.toUpper() : text.toLower();
            if (cased != text) {
                const int cursor = m_edit->cursorPosition();
                m_edit->setText(cased);
                m_edit->setCursorPosition(cursor);
            }
        });
    }
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
    layout->addWidget(m_instruction);
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_globalSearch);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    resize(320, request.showGlobalSearch ? heightWithCheckBox : heightWithoutCheckBox);
    m_edit->setFocus();
}

QString InputBoxGeneric::fitted(const QString& typed, int maxLength, const QString& letterCase)
{
    // The same case rule is applied again here because text set without typing never passes
    // through the textEdited handler.
    QString text = letterCase == QLatin1String("U")   ? typed.toUpper()
                   : letterCase == QLatin1String("L") ? typed
                                                      : typed.toLower();
    // Passing true cuts longer text, so the result has exactly maxLength characters. For maxLength
    // 5, "ab" gives "ab   " and "abcdefg" gives "abcde"; zero or a negative length gives an empty
    // string.
    return text.leftJustified(qMax(0, maxLength), QLatin1Char(' '), true);
}

InputBoxResult InputBoxGeneric::result() const
{
    InputBoxResult r;
    // The text and the check box state are filled in even when the box was cancelled; callers must
    // check accepted.
    r.accepted = dialogResult() == QDialog::Accepted;
    r.text = fitted(m_edit->text(), m_request.maxLength, m_request.letterCase);
    r.globalSearch = m_globalSearch->isChecked();
    return r;
}

void InputBoxGeneric::keyPressEvent(QKeyEvent* event)
{
    // Enter walks to the next control, as the scanners that type into this box expect; on the button
    // it presses it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (focusWidget() == m_ok)
            accept();
        else
            focusNextChild();
        return;
    }
    ThemeForm<QDialog>::keyPressEvent(event);
}

InputBoxResult InputBoxGeneric::ask(const InputBoxRequest& request, QWidget* parent)
{
    if (installedRunner())
        return installedRunner()(request);
    InputBoxGeneric box(request, parent);
    // exec blocks in its own event loop until the box is accepted or rejected. The result is read
    // before the box leaves scope.
    box.exec();
    return box.result();
}

void InputBoxGeneric::setRunner(Runner runner)
{
    installedRunner() = std::move(runner);
}

} // namespace ek
