#include "db/Prompter.h"

#include <QCoreApplication>
#include <cstdio>

namespace ek {
namespace {

// Used by programs without windows (and before the window layer is up): nothing may block waiting
// for an answer nobody can give, so every question takes the answer that leaves things as they are.
class StandardErrorPrompter final : public Prompter
{
public:
    void information(const QString& text, const QString& caption) override { write("Information", caption, text); }
    void warning(const QString& text, const QString& caption) override { write("Warning", caption, text); }
    void error(const QString& text, const QString& caption) override { write("Error", caption, text); }

    PromptAnswer confirm(const QString& text, PromptButtons buttons, PromptIcon, const QString& caption) override
    {
        write("Question", caption, text);
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }

    int task(const TaskDialogSpec& request) override
    {
        write("Question", request.title, request.instruction + QLatin1Char('\n') + request.content);
        return -1;
    }

    void timedMessage(const QString& caption, const QString& message, int) override
    {
        write("Information", caption, message);
    }

private:
    static void write(const char* kind, const QString& caption, const QString& text)
    {
        const QString title = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
        std::fprintf(stderr, "%s [%s]: %s\n", kind, qPrintable(title), qPrintable(text));
    }
};

StandardErrorPrompter& fallbackPrompter()
{
    static StandardErrorPrompter instance;
    return instance;
}

Prompter* installedPrompter = nullptr;

} // namespace

Prompter& prompter()
{
    return installedPrompter ? *installedPrompter : fallbackPrompter();
}

void setPrompter(Prompter* p)
{
    installedPrompter = p;
}

} // namespace ek
