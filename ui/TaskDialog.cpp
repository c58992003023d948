/*
 * Builds the task dialog as a text column beside an optional icon: the instruction, the content
 * when there is any, and one command link per outcome. Clicking a link stores its index and
 * accepts the dialog. ask() creates the dialog on the stack, runs it modally and then reads that
 * index, which stays -1 when the dialog is closed any other way.
 */
#include "ui/TaskDialog.h"

#include "ui/PromptIcons.h"

#include <QCommandLinkButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ek {

TaskDialog::TaskDialog(const TaskDialogSpec& request, QWidget* parent) : ThemeForm<QDialog>(parent)
{
    setObjectName(QStringLiteral("TaskDialog"));
    // A task dialog always opens at its default place; no geometry is loaded for it or saved from
    // it.
    theme()->setRemembersGeometry(false);
    setWindowTitle(request.title.isEmpty() ? QGuiApplication::applicationDisplayName() : request.title);

    auto* text = new QVBoxLayout;
    auto* instruction = new QLabel(request.instruction, this);
    instruction->setObjectName(QStringLiteral("instruction"));
    instruction->setTextFormat(Qt::PlainText);
    instruction->setWordWrap(true);
    QFont large = instruction->font();
    // This gives the label a font of its own, so WindowTheme later shifts its size by the window
    // font's change instead of resetting it; for example, 9 points becomes 11.7.
    large.setPointSizeF(large.pointSizeF() * 1.3);
    instruction->setFont(large);
    QPalette accent = instruction->palette();
    accent.setColor(QPalette::WindowText, accent.color(QPalette::Link));
    instruction->setPalette(accent);
    text->addWidget(instruction);
    if (!request.content.isEmpty()) {
        auto* content = new QLabel(request.content, this);
        content->setObjectName(QStringLiteral("content"));
        content->setTextFormat(Qt::PlainText);
        content->setWordWrap(true);
        text->addWidget(content);
    }
    for (int i = 0; i < request.commandLinks.size(); ++i) {
        auto* link = new QCommandLinkButton(request.commandLinks.at(i), this);
        // Without this, Enter would trigger whichever link has focus rather than the one marked
        // default below.
        link->setAutoDefault(false);
        connect(link, &QCommandLinkButton::clicked, this, [this, i] {
            m_chosen = i;
            accept();
        });
        m_links << link;
        text->addWidget(link);
    }
    // An out-of-range index, such as -1, leaves no link as default.
    if (request.defaultLink >= 0 && request.defaultLink < m_links.size()) {
        m_links.at(request.defaultLink)->setDefault(true);
        m_links.at(request.defaultLink)->setFocus();
    }

    // Because this layout is given the dialog as its parent, it becomes the dialog's top layout.
    auto* row = new QHBoxLayout(this);
    const QPixmap icon = promptIconPixmap(request.icon, this);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(icon);
        row->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    row->addLayout(text, 1);
    setMinimumWidth(420);
}

int TaskDialog::ask(const TaskDialogSpec& request, QWidget* parent)
{
    TaskDialog dialog(request, parent);
    dialog.exec();
    return dialog.chosenLink();
}

} // namespace ek
