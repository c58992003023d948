#include "access/WidgetAccessDialogs.h"

#include "access/ChangePasswordDialog.h"
#include "access/LoginDialog.h"

#include <QEvent>
#include <QTimer>

namespace ek {

namespace {

// Runs the steps from the dialog's first paint on, one per turn of its message loop, so that keys
// typed meanwhile wait for one step at most; the steps left when the dialog closes do not run.
class StepsAfterFirstPaint final : public QObject
{
  public:
    StepsAfterFirstPaint(QWidget* dialog, const WorkWhileWaiting& steps) : QObject(dialog), m_steps(steps)
    {
        if (!m_steps.empty())
            dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, &StepsAfterFirstPaint::runNext);
        }
        return false;
    }

  private:
    void runNext()
    {
        if (m_next >= m_steps.size())
            return;
        m_steps[m_next++]();
        QTimer::singleShot(0, this, &StepsAfterFirstPaint::runNext);
    }

    WorkWhileWaiting m_steps;
    std::size_t m_next = 0;
};

} // namespace

std::optional<LoginEntry> WidgetAccessDialogs::login(const QString& title, bool allowChangePassword,
                                                     const WorkWhileWaiting& whileWaiting)
{
    LoginDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Norvale Login: ") + title);
    dialog.setAllowChangePassword(allowChangePassword);
    new StepsAfterFirstPaint(&dialog, whileWaiting);
    dialog.exec();
    if (!dialog.loginAccepted())
        return std::nullopt;
    return LoginEntry{dialog.userName(), dialog.password(), dialog.requestChangePassword()};
}

bool WidgetAccessDialogs::changePassword(PasswordChange& change, const QString& message)
{
    ChangePasswordDialog dialog(change);
    dialog.setPasswordMessage(message);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ek
