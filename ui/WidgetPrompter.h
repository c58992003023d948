/*
 * Prompts shown as modal windows over the active window; timedMessage() instead blocks the calling
 * thread for its seconds.
 */
#pragma once

#include "db/Prompter.h"

namespace ek {

// The program's prompts as modal windows over the active window.
class WidgetPrompter final : public Prompter
{
public:
    void information(const QString& text, const QString& caption) override;
    void warning(const QString& text, const QString& caption) override;
    void error(const QString& text, const QString& caption) override;
    PromptAnswer confirm(const QString& text, PromptButtons buttons, PromptIcon icon, const QString& caption) override;
    int task(const TaskDialogSpec& request) override;
    void timedMessage(const QString& caption, const QString& message, int seconds) override;
};

} // namespace ek
