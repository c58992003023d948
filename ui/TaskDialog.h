#pragma once

#include "db/Prompter.h"
#include "ui/ThemeForm.h"

#include <QDialog>

class QCommandLinkButton;

namespace ek {

// A decision with several outcomes: an instruction in large type, an explanation, and one command
// link per outcome. The result is the index of the link chosen, -1 when the dialog was closed.
class TaskDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    explicit TaskDialog(const TaskDialogSpec& request, QWidget* parent = nullptr);

    int chosenLink() const { return m_chosen; }
    QList<QCommandLinkButton*> commandLinks() const { return m_links; }

    // Shows the dialog modally and returns the chosen index, or -1.
    static int ask(const TaskDialogSpec& request, QWidget* parent = nullptr);

private:
    QList<QCommandLinkButton*> m_links;
    int m_chosen = -1;
};

} // namespace ek
