/*
 * Builds the modal login window: the name and password form beside a drawn logo, a change-password
 * check box that stays hidden until it is allowed, and the Login and Cancel buttons. Text changes
 * keep Login enabled only while there is a non-blank name and any password. login() sets the
 * accepted flag that callers read after exec(), so any other way of closing leaves that flag
 * false. An event filter on the fields maps Enter and Escape to moving on, logging in or
 * cancelling. Showing the dialog disables a visible main window, and done() enables it again
 * whatever the result.
 */
#include "access/LoginDialog.h"

#include "ui/BgrColor.h"
#include "ui/UpperCaseValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ek {

namespace {

constexpr int borderWidth = 5;

// The suite's mark on black: an evidence tag in the brand colour.
class LoginLogo : public QFrame
{
  public:
    explicit LoginLogo(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::Box | QFrame::Sunken);
        // paintEvent fills the whole 64 by 64 square and then lets QFrame draw the sunken box over
        // that fill.
        setFixedSize(64, 64);
    }

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::Antialiasing);
        // The 24 by 44 tag sits at (20, 10), which centres it in the 64-pixel square (20 + 24 + 20
        // = 64, 10 + 44 + 10 = 64). Its top corners are cut by 7 pixels, the hole is 8 below the
        // top, and the three lines lie 20, 27 and 34 below the top, inset 5 from each side.
        const QRectF tag(20, 10, 24, 44);
        QPainterPath outline;
        outline.moveTo(tag.left() + 7, tag.top());
        outline.lineTo(tag.right() - 7, tag.top());
        outline.lineTo(tag.right(), tag.top() + 7);
        outline.lineTo(tag.right(), tag.bottom());
        outline.lineTo(tag.left(), tag.bottom());
        outline.lineTo(tag.left(), tag.top() + 7);
        outline.closeSubpath();
        p.setPen(QPen(brandColor(), 2));
        p.drawPath(outline);
        p.drawEllipse(QPointF(tag.center().x(), tag.top() + 8), 2.5, 2.5);
        for (int line = 0; line < 3; ++line)
            p.drawLine(QPointF(tag.left() + 5, tag.top() + 20 + line * 7),
                       QPointF(tag.right() - 5, tag.top() + 20 + line * 7));
        // Ends this painter before QFrame::paintEvent opens its own, because only one painter may
        // be active on a widget at a time.
        p.end();
        QFrame::paintEvent(event);
    }
};

// The program's main window, when one is shown.
QWidget* visibleMainWindow()
{
    // Returns the first visible QMainWindow among the top-level widgets; it is null at start-up,
    // before one is shown.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}

bool isEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

LoginDialog::LoginDialog()
    : StartupForm<QDialog>(Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_edtUserName(new QLineEdit(this)),
      m_edtPassword(new QLineEdit(this)), m_pnlRequestChangePassword(new QWidget(this)),
      m_ckRequestChangePassword(
          new QCheckBox(QStringLiteral("&Change password after login"), m_pnlRequestChangePassword)),
      m_btnLogin(new QPushButton(QStringLiteral("&Login"), this)),
      m_btnCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("frmLoginDialog"));
    setWindowTitle(QStringLiteral("Norvale Login"));
    // Geometry is not remembered because showEvent centres the dialog every time it is shown.
    theme()->setRemembersGeometry(false);
    setModal(true);

    m_edtUserName->setObjectName(QStringLiteral("edtUserName"));
    m_edtPassword->setObjectName(QStringLiteral("edtPassword"));
    m_ckRequestChangePassword->setObjectName(QStringLiteral("ckRequestChangePassword"));
    m_btnLogin->setObjectName(QStringLiteral("btnLogin"));
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // One validator serves both fields; it is parented to the dialog, so it lives as long as the
    // dialog does.
    auto* upperCase = new UpperCaseValidator(this);
    m_edtUserName->setValidator(upperCase);
    m_edtPassword->setValidator(upperCase);
    m_edtPassword->setEchoMode(QLineEdit::Password);
    // Typing stops at passwordLength characters, so the login routine never receives a longer
    // password.
    m_edtPassword->setMaxLength(passwordLength);

    auto* pnlNameAndPassword = new QWidget(this);
    auto* fields = new QFormLayout;
    auto* lblUserName = new QLabel(QStringLiteral("&User Name:"), pnlNameAndPassword);
    lblUserName->setBuddy(m_edtUserName);
    auto* lblPassword = new QLabel(QStringLiteral("&Password:"), pnlNameAndPassword);
    lblPassword->setBuddy(m_edtPassword);
    fields->addRow(lblUserName, m_edtUserName);
    fields->addRow(lblPassword, m_edtPassword);
    auto* nameAndPassword = new QHBoxLayout(pnlNameAndPassword);
    nameAndPassword->setContentsMargins(0, 0, 0, 0);
    nameAndPassword->addLayout(fields, 1);
    nameAndPassword->addWidget(new LoginLogo(pnlNameAndPassword), 0, Qt::AlignTop);

    auto* requestChange = new QHBoxLayout(m_pnlRequestChangePassword);
    requestChange->setContentsMargins(0, 0, 0, 0);
    requestChange->addWidget(m_ckRequestChangePassword);
    // Stays hidden until setAllowChangePassword(true) is called; the fixed-size layout then grows
    // the window to make room for it.
    m_pnlRequestChangePassword->hide();

    // No button is auto-default, so the dialog's own Enter handling presses nothing; Enter is
    // handled only by the event filter, which goes through login().
    for (QPushButton* button : {m_btnLogin, m_btnCancel})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnLogin);
    buttons->addWidget(m_btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    // The window always takes its content's size hint, so showing or hiding the panel resizes it
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(pnlNameAndPassword);
    layout->addWidget(m_pnlRequestChangePassword);
    layout->addLayout(buttons);

    for (QWidget* watched : {static_cast<QWidget*>(m_edtUserName), static_cast<QWidget*>(m_edtPassword),
                             static_cast<QWidget*>(m_ckRequestChangePassword)})
        watched->installEventFilter(this);
    connect(m_btnLogin, &QPushButton::clicked, this, &LoginDialog::login);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_edtUserName, &QLineEdit::textChanged, this, &LoginDialog::updateLoginButton);
    connect(m_edtPassword, &QLineEdit::textChanged, this, &LoginDialog::updateLoginButton);
    // Both fields start empty, so Login starts disabled.
    updateLoginButton();
}

void LoginDialog::setAllowChangePassword(bool allow)
{
    m_allowChangePassword = allow;
    m_pnlRequestChangePassword->setVisible(allow);
}

bool LoginDialog::requestChangePassword() const
{
    return m_ckRequestChangePassword->isChecked();
}

QString LoginDialog::userName() const
{
    return m_edtUserName->text();
}

QString LoginDialog::password() const
{
    return m_edtPassword->text();
}

void LoginDialog::updateLoginButton()
{
    // The name is trimmed and the password is not. A name of three spaces keeps Login disabled,
    // while a password of one space enables it.
    m_btnLogin->setEnabled(!m_edtUserName->text().trimmed().isEmpty() && !m_edtPassword->text().isEmpty());
}

void LoginDialog::login()
{
    // Enter from the event filter arrives here even while the button is disabled; this check holds
    // that path to the same rule as the button.
    if (!m_btnLogin->isEnabled())
        return;
    // Set before accept(), because accept() runs done() and closes the dialog.
    m_accepted = true;
    accept();
}

void LoginDialog::showEvent(QShowEvent* event)
{
    StartupForm<QDialog>::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore; only the dialog's
    // own show disables the main window, clears the flag, centres the window and sets focus.
    if (event->spontaneous())
        return;
    // Only a main window that is enabled now is disabled and remembered, so done() never enables a
    // window that something else had disabled.
    if (QWidget* mainWindow = visibleMainWindow(); mainWindow && mainWindow->isEnabled()) {
        mainWindow->setEnabled(false);
        m_disabledMainWindow = mainWindow;
    }
    m_accepted = false;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    m_edtUserName->setFocus(Qt::OtherFocusReason);
}

void LoginDialog::done(int result)
{
    // The QPointer reads null if the main window was deleted while the dialog was open.
    if (m_disabledMainWindow)
        m_disabledMainWindow->setEnabled(true);
    m_disabledMainWindow.clear();
    StartupForm<QDialog>::done(result);
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return StartupForm<QDialog>::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter in the name field moves to the password field instead of logging in.
    if (watched == m_edtUserName && isEnter(key)) {
        m_edtPassword->setFocus(Qt::TabFocusReason);
        return true;
    }
    // Enter in the password field or on the check box goes through login(), so with Login disabled
    // nothing happens, but the key is still consumed.
    if ((watched == m_edtPassword || watched == m_ckRequestChangePassword) && isEnter(key)) {
        login();
        return true;
    }
    // Escape in either field ends in reject(): here directly, and from the name field through
    // Cancel's click and its connection.
    if (watched == m_edtPassword && key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (watched == m_edtUserName && key->key() == Qt::Key_Escape) {
        m_btnCancel->click();
        return true;
    }
    return StartupForm<QDialog>::eventFilter(watched, event);
}

} // namespace ek
