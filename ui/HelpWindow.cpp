/*
 * Shows the help folder's HTML pages in a single program-wide window, held through a guarded
 * pointer. showTopic checks that the page file exists, creates the window when there is none, and
 * moves it under any active modal window. It then opens the topic and raises it. Links, back and
 * forward, and the contents list all end in the browser's sourceChanged signal, where followSource
 * updates the title and the contents selection.
 */
#include "ui/HelpWindow.h"

#include "db/Prompter.h"
#include "ui/HelpTopics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace ek {
namespace {

QString& helpFolderOverride()
{
    // Empty by default, which means the folder beside the program.
    static QString folder;
    return folder;
}

QPointer<HelpWindow>& programHelpWindow()
{
    // QPointer turns null when the window is deleted, which happens on close, so the next
    // showTopic builds a new window.
    static QPointer<HelpWindow> window;
    return window;
}

} // namespace

QString HelpWindow::helpFolder()
{
    if (!helpFolderOverride().isEmpty())
        return helpFolderOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

void HelpWindow::setHelpFolderForTests(const QString& folder)
{
    helpFolderOverride() = folder;
}

QString HelpWindow::pagePath(const QString& topic)
{
    // Only the page part is used and the anchor is dropped. The page is resolved against the help
    // folder and cleaned, which collapses "." and ".." segments.
    return QDir::cleanPath(QDir(helpFolder()).absoluteFilePath(helpPageOfTopic(topic)));
}

HelpWindow* HelpWindow::instance()
{
    return programHelpWindow();
}

HelpWindow* HelpWindow::showTopic(const QString& topic)
{
    const QString path = pagePath(topic);
    // Only the page file's existence is checked; an anchor that the page lacks is not an error.
    if (!QFileInfo(path).isFile()) {
        prompter().error(QStringLiteral("Help file '") + path + QStringLiteral("' not found."));
        return nullptr;
    }
    QPointer<HelpWindow>& window = programHelpWindow();
    if (!window)
        window = new HelpWindow;
    // A modal window blocks every window that it does not own.
    QWidget* modal = QApplication::activeModalWidget();
    // When the help window is itself the active modal widget, it is treated as no modal, so it is
    // never made its own parent.
    if (modal == window)
        modal = nullptr;
    // Changing the parent hides a widget and can move it, so a visible window gets its old
    // geometry back. Qt::Window keeps it a separate top-level window rather than a child drawn
    // inside the modal.
    if (window->parentWidget() != modal) {
        const bool wasShown = window->isVisible();
        const QRect geometry = window->geometry();
        window->setParent(modal, window->windowFlags() | Qt::Window);
        if (wasShown)
            window->setGeometry(geometry);
    }
    window->openTopic(topic);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Built only by showTopic; with no parent it starts as a top-level window.
HelpWindow::HelpWindow() : ThemeForm<QWidget>(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Help left open must not keep the program running once its main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Exhibit Keeper Help"));
    resize(900, 620);

    m_back = new QToolButton;
    m_back->setObjectName(QStringLiteral("btnBack"));
    m_back->setText(QStringLiteral("&Back"));
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setShortcut(QKeySequence(QKeySequence::Back));
    m_forward = new QToolButton;
    m_forward->setObjectName(QStringLiteral("btnForward"));
    m_forward->setText(QStringLiteral("&Forward"));
    m_forward->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    m_forward->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_forward->setShortcut(QKeySequence(QKeySequence::Forward));
    auto* contentsButton = new QToolButton;
    contentsButton->setObjectName(QStringLiteral("btnContents"));
    contentsButton->setText(QStringLiteral("&Contents"));
    contentsButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    contentsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addWidget(contentsButton);
    buttons->addStretch(1);

    m_contents = new QListWidget;
    m_contents->setObjectName(QStringLiteral("lstContents"));
    for (const HelpPage& page : helpContents()) {
        auto* item = new QListWidgetItem(QLatin1String(page.title), m_contents);
        item->setData(Qt::UserRole, QLatin1String(page.file));
    }
    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("txtPage"));
    // External links are not passed to the desktop's browser.
    m_browser->setOpenExternalLinks(false);
    // Relative links and images in the pages resolve against the help folder.
    m_browser->setSearchPaths({helpFolder()});

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_contents);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(0, 0);
    // Only the page grows with the window; the contents list keeps its width, and the page pane
    // cannot be collapsed away.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({250, 610});
    splitter->setCollapsible(1, false);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    connect(m_back, &QToolButton::clicked, this, &HelpWindow::back);
    connect(m_forward, &QToolButton::clicked, this, &HelpWindow::forward);
    connect(contentsButton, &QToolButton::clicked, this, [this] { openTopic(helpIndexTopic()); });
    // Back and Forward follow the browser's history. Both start disabled and are switched on by
    // these signals.
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::followSource);
    // Activation and a single click both open the page. Choosing the shown page again reloads it,
    // because openTopic reloads an unchanged URL.
    connect(m_contents, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openTopic(item->data(Qt::UserRole).toString()); });
    connect(m_contents, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { openTopic(item->data(Qt::UserRole).toString()); });
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
}

void HelpWindow::openTopic(const QString& topic)
{
    // For example, "custody.html#entry" becomes a file URL for <help folder>/custody.html with the
    // fragment "entry".
    QUrl url = QUrl::fromLocalFile(pagePath(topic));
    const QString anchor = topic.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    // An unchanged URL is reloaded rather than set again. The anchor is scrolled to afterwards in
    // both cases, so asking for the shown topic returns to its anchor.
    if (url == m_browser->source())
        m_browser->reload();
    else
        m_browser->setSource(url);
    if (!anchor.isEmpty())
        m_browser->scrollToAnchor(anchor);
}

QString HelpWindow::topicOf(const QUrl& source)
{
    // The path is taken relative to the help folder, giving "custody.html" for a page in it; a
    // fragment is added back after '#'.
    const QString page = QDir(helpFolder()).relativeFilePath(source.toLocalFile());
    return source.hasFragment() ? page + QLatin1Char('#') + source.fragment() : page;
}

QString HelpWindow::currentTopic() const
{
    return topicOf(m_browser->source());
}

void HelpWindow::back()
{
    m_browser->backward();
}

void HelpWindow::forward()
{
    m_browser->forward();
}

void HelpWindow::followSource(const QUrl& source)
{
    const QString base = QStringLiteral("Exhibit Keeper Help");
    const QString title = m_browser->documentTitle();
    // With no title, or a title equal to the base, only the base is shown; otherwise the title
    // reads "Exhibit Keeper Help - <title>".
    setWindowTitle(title.isEmpty() || title == base ? base : base + QStringLiteral(" - ") + title);
    // Told before the browser's own source() changes.
    const QString page = helpPageOfTopic(topicOf(source));
    for (int row = 0; row < m_contents->count(); ++row) {
        QListWidgetItem* item = m_contents->item(row);
        if (item->data(Qt::UserRole).toString() == page) {
            // Signals are blocked so that moving the list's current item to follow the page
            // notifies no listener of the list.
            const QSignalBlocker quiet(m_contents);
            m_contents->setCurrentItem(item);
            return;
        }
    }
    // A page that is not in the contents, such as one reached by a link, leaves nothing selected
    // in the list.
    m_contents->clearSelection();
}

} // namespace ek
