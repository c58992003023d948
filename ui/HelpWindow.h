#pragma once

#include "ui/ThemeForm.h"

#include <QWidget>

class QListWidget;
class QTextBrowser;
class QToolButton;
class QUrl;

namespace ek {

// The program's help: the pages of the help folder beside the program, a contents list, back and
// forward. One window for the whole program, opened at a topic ("page.html" or "page.html#anchor").
class HelpWindow : public ThemeForm<QWidget>
{
    Q_OBJECT
public:
    // The folder "help" beside the program file. The pages are read from there only: a folder chosen
    // elsewhere (a share, a copy in a temporary folder) could hold pages nobody installed.
    static QString helpFolder();
    // Tests read the pages from the source tree; empty goes back to the folder beside the program.
    static void setHelpFolderForTests(const QString& folder);
    // The full path of a topic's page.
    static QString pagePath(const QString& topic);

    // Opens the help window at `topic` and raises it. When the page does not exist the user is told
    // "Help file '<path>' not found." and nothing else happens (nullptr). While a modal window is up
    // the help window belongs to it, so that the user can read and scroll it.
    static HelpWindow* showTopic(const QString& topic);
    // The program's help window, when one is open.
    static HelpWindow* instance();

    // The page shown and its anchor, relative to the help folder ("custody.html#entry").
    QString currentTopic() const;
    QTextBrowser* browser() const { return m_browser; }
    QListWidget* contents() const { return m_contents; }
    void openTopic(const QString& topic);
    void back();
    void forward();

private:
    HelpWindow();
    static QString topicOf(const QUrl& source);
    void followSource(const QUrl& source);

    QListWidget* m_contents = nullptr;
    QTextBrowser* m_browser = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
};

} // namespace ek
