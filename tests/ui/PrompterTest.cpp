/*
 * Checks the Prompter interface through which code asks questions and shows messages. When no
 * prompter is set, every question gets the cautious answer. ScriptedPrompter installs itself as
 * the global prompter, answers scripted expectations in order, records every prompt and restores
 * the previous prompter when it goes. WidgetPrompter shows real modal QMessageBox and TaskDialog
 * windows; the tests answer them with whenModal, which queues a click that runs once the dialog's
 * event loop starts. The last tests check the TaskDialog layout and the TimedMessageWindow sizes.
 */
#include "db/Prompter.h"
#include "tests/support/Printers.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/TaskDialog.h"
#include "ui/TimedMessageWindow.h"
#include "ui/WidgetPrompter.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace ek {
namespace {

TEST(Prompter, WithoutWindowsEveryQuestionChangesNothing)
{
    Prompter* before = &prompter();
    // After a null is set, prompter() still returns an object, and it answers No, Cancel or -1
    // without showing anything. The test puts the old prompter back so later tests are unaffected.
    setPrompter(nullptr);
    EXPECT_EQ(prompter().confirm(QStringLiteral("Delete?")), PromptAnswer::No);
    EXPECT_EQ(prompter().confirm(QStringLiteral("Save?"), PromptButtons::YesNoCancel), PromptAnswer::Cancel);
    // A declined task returns -1, not the default choice index 0.
    EXPECT_EQ(prompter().task({PromptIcon::Question, QStringLiteral("T"), QStringLiteral("Go on?"), {},
                               {QStringLiteral("Yes"), QStringLiteral("No")}, 0}),
              -1);
    setPrompter(before);
}

TEST(ScriptedPrompter, AnswersInOrderAndRecordsEveryPrompt)
{
    test::ScriptedPrompter script;
    // Each expect call returns the script, so expectations chain; they are consumed in the order
    // the prompts arrive.
    script.expectConfirm(PromptAnswer::Yes, QStringLiteral("Archive?"))
        .expectTask(1)
        .expectError(QStringLiteral("Failed."))
        .expectTimedMessage();
    EXPECT_EQ(&prompter(), &script);

    EXPECT_EQ(prompter().confirm(QStringLiteral("Archive?")), PromptAnswer::Yes);
    EXPECT_EQ(prompter().task({PromptIcon::Warning, QStringLiteral("Title"), QStringLiteral("Instruction"),
                               QStringLiteral("Content"), {QStringLiteral("A"), QStringLiteral("B")}, 0}),
              1);
    prompter().error(QStringLiteral("Failed."), QStringLiteral("Caption"));
    prompter().timedMessage(QStringLiteral("Note"), QStringLiteral("Saved"), 2);

    // All four prompts are recorded, the timed message included. For the task at index 1, the
    // title is stored as caption and the content as detail.
    ASSERT_EQ(script.prompts().size(), 4u);
    EXPECT_EQ(script.prompts()[1].caption, QStringLiteral("Title"));
    EXPECT_EQ(script.prompts()[1].detail, QStringLiteral("Content"));
    EXPECT_EQ(script.prompts()[2].kind, PromptKind::Error);
    EXPECT_EQ(script.prompts()[2].caption, QStringLiteral("Caption"));
    EXPECT_EQ(script.prompts()[3].text, QStringLiteral("Saved"));
    // Every scripted expectation was used up.
    EXPECT_TRUE(script.scriptDone());
}

TEST(ScriptedPrompter, PutsThePreviousPrompterBack)
{
    Prompter* outer = &prompter();
    {
        test::ScriptedPrompter script;
        EXPECT_EQ(&prompter(), &script);
    }
    EXPECT_EQ(&prompter(), outer);
}

TEST(ScriptedPrompter, AcceptsUnscriptedMessagesWhenAskedTo)
{
    test::ScriptedPrompter script;
    script.setAcceptUnscriptedMessages(true);
    // With the flag set, this message has no expectation yet is still recorded, as kind
    // Information.
    prompter().information(QStringLiteral("3 items updated"));
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_EQ(script.prompts()[0].kind, PromptKind::Information);
}

// Runs `act` on the modal window once it is open, from the event loop of the dialog itself.
void whenModal(std::function<void(QWidget*)> act)
{
    // A zero-delay timer fires only once control returns to an event loop, here the loop the modal
    // dialog runs, so the dialog exists by then. act is captured by value because whenModal
    // returns before the timer fires. The ASSERT returns from the lambda only.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
}

struct ConfirmCase
{
    const char* name;
    PromptButtons buttons;
    QMessageBox::StandardButton clicked;
    PromptAnswer expected;
};

void PrintTo(const ConfirmCase& c, std::ostream* os)
{
    *os << c.name;
}

class WidgetConfirm : public ::testing::TestWithParam<ConfirmCase>
{
};

TEST_P(WidgetConfirm, ReturnsTheButtonClicked)
{
    WidgetPrompter widgetPrompter;
    // Calls go through a Prompter reference, so the shared interface is what gets tested.
    Prompter& widgets = widgetPrompter;
    whenModal([clicked = GetParam().clicked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Do you want to archive the item(s)?"));
        // Yes is the default button in both the YesNo and YesNoCancel sets.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
        box->button(clicked)->click();
    });
    EXPECT_EQ(widgets.confirm(QStringLiteral("Do you want to archive the item(s)?"), GetParam().buttons),
              GetParam().expected);
}

// Each case is named by its name field, which becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Buttons, WidgetConfirm,
    ::testing::Values(ConfirmCase{"YesOfTwo", PromptButtons::YesNo, QMessageBox::Yes, PromptAnswer::Yes},
                      ConfirmCase{"NoOfTwo", PromptButtons::YesNo, QMessageBox::No, PromptAnswer::No},
                      ConfirmCase{"NoOfThree", PromptButtons::YesNoCancel, QMessageBox::No, PromptAnswer::No},
                      ConfirmCase{"CancelOfThree", PromptButtons::YesNoCancel, QMessageBox::Cancel,
                                  PromptAnswer::Cancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WidgetPrompter, ErrorBoxCarriesTheApplicationTitle)
{
    // The display name is set process-wide, so it stays in force for tests that run after this
    // one.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Exhibit Keeper"));
    WidgetPrompter widgetPrompter;
    Prompter& widgets = widgetPrompter;
    whenModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Exhibit Keeper"));
        EXPECT_EQ(box->text(), QStringLiteral("WardLINE.ini not found."));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Accepting closes the box so that error() returns and the test can finish.
        box->accept();
    });
    widgets.error(QStringLiteral("WardLINE.ini not found."));
}

TaskDialogSpec replaceLinkSpec()
{
    // The fields are, in order: icon, window title, instruction, content, the command link texts,
    // and the index of the default link.
    return {PromptIcon::Warning, QStringLiteral("Replace Property Link"),
            QStringLiteral("A property item has already been imported."),
            QStringLiteral("Continuing the import process will remove the current link."),
            {QStringLiteral("Continue import and replace the current property item link"),
             QStringLiteral("Cancel import and keep the current property item link")},
            0};
}

TEST(TaskDialog, ShowsOneCommandLinkPerChoice)
{
    TaskDialog dialog(replaceLinkSpec());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Replace Property Link"));
    ASSERT_EQ(dialog.commandLinks().size(), 2);
    EXPECT_EQ(dialog.commandLinks()[0]->text(), replaceLinkSpec().commandLinks[0]);
    // A default index of 0 makes only the first link the default button.
    EXPECT_TRUE(dialog.commandLinks()[0]->isDefault());
    EXPECT_FALSE(dialog.commandLinks()[1]->isDefault());
    // The instruction and content labels are found by their object names.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("instruction"))->text(), replaceLinkSpec().instruction);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("content"))->text(), replaceLinkSpec().content);
}

TEST(TaskDialog, ReturnsTheChosenLinkOrMinusOne)
{
    WidgetPrompter widgets;
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TaskDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->commandLinks()[1]->click();
    });
    EXPECT_EQ(widgets.task(replaceLinkSpec()), 1);

    // Rejecting the dialog, as closing it would, yields -1 rather than any link index.
    whenModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    EXPECT_EQ(widgets.task(replaceLinkSpec()), -1);
}

struct AreaCase
{
    int textWidth;
    int clientWidth;
    int lineHeight;
    int expected;
};

void PrintTo(const AreaCase& c, std::ostream* os)
{
    *os << c.textWidth << " in " << c.clientWidth << " at " << c.lineHeight << " -> " << c.expected;
}

class TimedMessageArea : public ::testing::TestWithParam<AreaCase>
{
};

TEST_P(TimedMessageArea, GrowsWithTheWrappedMessage)
{
    const AreaCase& c = GetParam();
    EXPECT_EQ(TimedMessageWindow::messageAreaHeight(c.textWidth, c.clientWidth, c.lineHeight), c.expected);
}

// These cases fit a height of lineHeight × (wrapped lines + 2). A text width of 100 or 450 fits
// one line, giving 3×15 = 45. 451 needs two lines, giving 60, and 1000 needs three, giving 75. A
// zero client width expects the three-line minimum, 45.
INSTANTIATE_TEST_SUITE_P(Widths, TimedMessageArea,
                         ::testing::Values(AreaCase{100, 450, 15, 45}, AreaCase{450, 450, 15, 45},
                                           AreaCase{451, 450, 15, 60}, AreaCase{1000, 450, 15, 75},
                                           AreaCase{1000, 0, 15, 45}));

TEST(TimedMessageWindow, StaysOnTopWithoutCloseButton)
{
    TimedMessageWindow window(QStringLiteral("Saved"), QStringLiteral("The search was saved."));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Saved"));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    // Sizes are in units of the window font's line height: the window is 7 lines tall, and the
    // label sits 10 pixels in from the left and top. It is windowWidth − 20 wide, so 10 pixels
    // short of each side, and 3 lines high, which is the smallest message area.
    const int line = window.fontMetrics().height();
    EXPECT_EQ(window.width(), TimedMessageWindow::windowWidth);
    EXPECT_EQ(window.height(), 7 * line);
    EXPECT_EQ(window.messageLabel()->geometry(), QRect(10, 10, TimedMessageWindow::windowWidth - 20, 3 * line));
    EXPECT_TRUE(window.messageLabel()->wordWrap());
}

} // namespace
} // namespace ek
