#pragma once

#include <QString>
#include <QStringList>

namespace ek {

enum class PromptKind { Information, Warning, Error, Confirmation, Task, TimedMessage };

enum class PromptIcon { None, Information, Warning, Error, Question };

// With OkCancel, OK answers Yes.
enum class PromptButtons { YesNo, YesNoCancel, OkCancel };

enum class PromptAnswer { Yes, No, Cancel };

// A decision with several outcomes: an instruction, an explanation and one command link per outcome.
struct TaskDialogSpec
{
    PromptIcon icon = PromptIcon::Question;
    QString title;
    QString instruction;
    QString content;
    QStringList commandLinks;
    int defaultLink = 0;
};

// Every message box, confirmation and task dialog of the program goes through here, so that data
// modules can ask without knowing about windows and tests can answer in advance. An empty caption
// stands for the application's title.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual void information(const QString& text, const QString& caption = {}) = 0;
    virtual void warning(const QString& text, const QString& caption = {}) = 0;
    virtual void error(const QString& text, const QString& caption = {}) = 0;
    virtual PromptAnswer confirm(const QString& text, PromptButtons buttons = PromptButtons::YesNo,
                                 PromptIcon icon = PromptIcon::Question, const QString& caption = {}) = 0;
    // The index of the chosen command link, or -1 when the dialog was closed without a choice.
    virtual int task(const TaskDialogSpec& request) = 0;
    // A message that stays for `seconds` and then goes away by itself; the user cannot act meanwhile.
    virtual void timedMessage(const QString& caption, const QString& message, int seconds) = 0;
};

// The program's prompter. Before a window layer installs one, messages go to the standard error
// stream and every question gets the answer that changes nothing (No, Cancel, no choice).
Prompter& prompter();
// Installs `p` (nullptr goes back to the standard-error fallback); the caller keeps ownership.
void setPrompter(Prompter* p);

} // namespace ek
