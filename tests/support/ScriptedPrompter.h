#pragma once

#include "db/Prompter.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

namespace ek::test {

std::string promptKindName(PromptKind kind);

// A prompt as the program showed it. For a task dialog the caption is its title, the text its
// instruction, the detail its content.
struct RecordedPrompt
{
    PromptKind kind = PromptKind::Information;
    QString caption;
    QString text;
    QString detail;
    QStringList choices;
};
void PrintTo(const RecordedPrompt& prompt, std::ostream* os);

// Answers the program's prompts from a script given in advance, and records every prompt. While it
// lives it is the program's prompter (the previous one comes back when it goes). A prompt that the
// script does not expect next fails the test, and so does an expected prompt that never came.
class ScriptedPrompter final : public Prompter
{
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    // An empty `text` accepts any text; otherwise the prompt's text must be equal to it.
    ScriptedPrompter& expectInformation(const QString& text = {});
    ScriptedPrompter& expectWarning(const QString& text = {});
    ScriptedPrompter& expectError(const QString& text = {});
    ScriptedPrompter& expectConfirm(PromptAnswer answer, const QString& text = {});
    // The answer is the index of the command link chosen, -1 for closing the dialog.
    ScriptedPrompter& expectTask(int answer, const QString& instruction = {});
    ScriptedPrompter& expectTimedMessage(const QString& message = {});
    // Runs `action` while the prompt expected last is up, before it is answered: what the rest of the
    // world (another workstation, say) does while the program waits for the user.
    ScriptedPrompter& whileShown(std::function<void()> action);

    // Information, warning and error boxes that are not in the script are recorded instead of failing
    // the test, for tests that only read prompts() afterwards.
    void setAcceptUnscriptedMessages(bool accept) { m_acceptUnscriptedMessages = accept; }

    const std::vector<RecordedPrompt>& prompts() const { return m_prompts; }
    bool scriptDone() const { return m_script.empty(); }

    void information(const QString& text, const QString& caption) override;
    void warning(const QString& text, const QString& caption) override;
    void error(const QString& text, const QString& caption) override;
    PromptAnswer confirm(const QString& text, PromptButtons buttons, PromptIcon icon, const QString& caption) override;
    int task(const TaskDialogSpec& request) override;
    void timedMessage(const QString& caption, const QString& message, int seconds) override;

private:
    struct Expected
    {
        PromptKind kind;
        QString text;
        int answer = 0;
        std::function<void()> whileShown;
    };

    ScriptedPrompter& expect(PromptKind kind, const QString& text, int answer);
    // Records the prompt and returns the scripted answer, or `unexpectedAnswer` after failing the test.
    int answer(RecordedPrompt prompt, int unexpectedAnswer);

    std::deque<Expected> m_script;
    std::vector<RecordedPrompt> m_prompts;
    bool m_acceptUnscriptedMessages = false;
    Prompter* m_previous = nullptr;
};

} // namespace ek::test
