/*
 * Implements the scripted prompter. The expect builders add entries to the back of a queue, and
 * each Prompter override packs its arguments into a RecordedPrompt and passes it to answer().
 * answer() records the prompt, compares it with the front entry only, runs that entry's whileShown
 * action and returns the scripted answer. Construction installs the object as the program's
 * prompter and keeps the previous one, which the destructor puts back before it reports the
 * entries never reached. confirm and task then check that the scripted answer is one the offered
 * buttons or links could produce.
 */
#include "tests/support/ScriptedPrompter.h"

#include "tests/support/Printers.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ek::test {

// The words used in failure messages; the return after the switch covers a value that matches no
// enumerator.
std::string promptKindName(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Information:
        return "information";
    case PromptKind::Warning:
        return "warning";
    case PromptKind::Error:
        return "error";
    case PromptKind::Confirmation:
        return "confirmation";
    case PromptKind::Task:
        return "task dialog";
    case PromptKind::TimedMessage:
        return "timed message";
    }
    return "unknown";
}

// Prints for example: warning [Save] "Disk full", adding / "detail" only when a detail exists.
void PrintTo(const RecordedPrompt& prompt, std::ostream* os)
{
    *os << promptKindName(prompt.kind) << " [" << prompt.caption.toStdString() << "] \""
        << prompt.text.toStdString() << '"';
    if (!prompt.detail.isEmpty())
        *os << " / \"" << prompt.detail.toStdString() << '"';
}

// The current prompter is read before setPrompter(this) replaces it, so the destructor can restore
// it.
ScriptedPrompter::ScriptedPrompter() : m_previous(&prompter())
{
    setPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    setPrompter(m_previous);
    // Entries still queued here were never matched, and each one fails the test separately.
    for (const Expected& e : m_script)
        ADD_FAILURE() << "Expected " << promptKindName(e.kind) << " \"" << e.text.toStdString()
                      << "\" was never shown";
}

ScriptedPrompter& ScriptedPrompter::expect(PromptKind kind, const QString& text, int answer)
{
    // The action starts empty; whileShown() can fill it only while this entry is the newest.
    m_script.push_back({kind, text, answer, {}});
    return *this;
}

ScriptedPrompter& ScriptedPrompter::whileShown(std::function<void()> action)
{
    // It attaches to the newest entry, so in a chain it must follow an expect call.
    if (m_script.empty())
        ADD_FAILURE() << "whileShown() needs an expected prompt before it";
    else
        m_script.back().whileShown = std::move(action);
    return *this;
}

ScriptedPrompter& ScriptedPrompter::expectInformation(const QString& text)
{
    return expect(PromptKind::Information, text, 0);
}

ScriptedPrompter& ScriptedPrompter::expectWarning(const QString& text)
{
    return expect(PromptKind::Warning, text, 0);
}

ScriptedPrompter& ScriptedPrompter::expectError(const QString& text)
{
    return expect(PromptKind::Error, text, 0);
}

ScriptedPrompter& ScriptedPrompter::expectConfirm(PromptAnswer answer, const QString& text)
{
    return expect(PromptKind::Confirmation, text, int(answer));
}

ScriptedPrompter& ScriptedPrompter::expectTask(int answer, const QString& instruction)
{
    return expect(PromptKind::Task, instruction, answer);
}

ScriptedPrompter& ScriptedPrompter::expectTimedMessage(const QString& message)
{
    return expect(PromptKind::TimedMessage, message, 0);
}

int ScriptedPrompter::answer(RecordedPrompt prompt, int unexpectedAnswer)
{
    // Every prompt is recorded before matching, so prompts() also lists unexpected ones.
    m_prompts.push_back(prompt);
    const bool isMessage = prompt.kind == PromptKind::Information || prompt.kind == PromptKind::Warning ||
                           prompt.kind == PromptKind::Error;
    // Matching is strictly in order: only the front entry counts, its kind must be equal, and an
    // empty scripted text matches any text.
    const bool matches = !m_script.empty() && m_script.front().kind == prompt.kind &&
                         (m_script.front().text.isEmpty() || m_script.front().text == prompt.text);
    if (matches) {
        // The entry is copied and removed before its action runs, so a prompt raised inside
        // whileShown is matched against the following entries.
        const Expected expected = m_script.front();
        m_script.pop_front();
        if (expected.whileShown)
            expected.whileShown();
        return expected.answer;
    }
    // Only information, warning and error boxes can pass unscripted; confirmations, task dialogs
    // and timed messages still fail.
    if (isMessage && m_acceptUnscriptedMessages)
        return unexpectedAnswer;
    std::ostringstream shown;
    PrintTo(prompt, &shown);
    // The unmatched front entry stays queued, so it is also reported by the destructor.
    if (m_script.empty())
        ADD_FAILURE() << "Unexpected " << shown.str();
    else
        ADD_FAILURE() << "Unexpected " << shown.str() << "; the script expected "
                      << promptKindName(m_script.front().kind) << " \"" << m_script.front().text.toStdString()
                      << '"';
    return unexpectedAnswer;
}

void ScriptedPrompter::information(const QString& text, const QString& caption)
{
    // Message boxes give no answer, so the returned value is ignored.
    answer({PromptKind::Information, caption, text, {}, {}}, 0);
}

void ScriptedPrompter::warning(const QString& text, const QString& caption)
{
    answer({PromptKind::Warning, caption, text, {}, {}}, 0);
}

void ScriptedPrompter::error(const QString& text, const QString& caption)
{
    answer({PromptKind::Error, caption, text, {}, {}}, 0);
}

PromptAnswer ScriptedPrompter::confirm(const QString& text, PromptButtons buttons, PromptIcon, const QString& caption)
{
    // For OK/Cancel questions, Yes stands for OK.
    const QStringList choices = buttons == PromptButtons::YesNoCancel
                                    ? QStringList{QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}
                                : buttons == PromptButtons::OkCancel ? QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}
                                                                     : QStringList{QStringLiteral("Yes"), QStringLiteral("No")};
    // The answer used when the prompt is unexpected: No for Yes/No, Cancel for OK/Cancel and
    // Yes/No/Cancel.
    const int safe = int(buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel);
    const auto given = PromptAnswer(answer({PromptKind::Confirmation, caption, text, {}, choices}, safe));
    // A scripted answer that the buttons cannot produce fails the test and falls back to the
    // button that is there.
    if (given == PromptAnswer::Cancel && buttons == PromptButtons::YesNo) {
        ADD_FAILURE() << "Scripted Cancel for a Yes/No question: \"" << text.toStdString() << '"';
        return PromptAnswer::No;
    }
    if (given == PromptAnswer::No && buttons == PromptButtons::OkCancel) {
        ADD_FAILURE() << "Scripted No for an OK/Cancel question: \"" << text.toStdString() << '"';
        return PromptAnswer::Cancel;
    }
    return given;
}

int ScriptedPrompter::task(const TaskDialogSpec& request)
{
    // Closing the dialog (-1) is the answer for an unexpected task dialog.
    const int chosen = answer({PromptKind::Task, request.title, request.instruction, request.content, request.commandLinks}, -1);
    // The valid range is -1 to one less than the link count: with three links, a scripted 3 fails
    // and becomes -1.
    if (chosen < -1 || chosen >= request.commandLinks.size()) {
        ADD_FAILURE() << "Scripted choice " << chosen << " does not exist in task dialog \""
                      << request.instruction.toStdString() << '"';
        return -1;
    }
    return chosen;
}

void ScriptedPrompter::timedMessage(const QString& caption, const QString& message, int seconds)
{
    // The seconds are kept as the detail text, so a test can check them in prompts().
    answer({PromptKind::TimedMessage, caption, message, QString::number(seconds), {}}, 0);
}

} // namespace ek::test
