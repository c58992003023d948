#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace ek {

// A page of the program's help, as the help window's contents list shows it.
struct HelpPage
{
    const char* file;  // in the help folder
    const char* title;
};

// Which help topic a window opens with F1. `window` is the window's object name; `topic` is a page of
// the help folder, optionally with "#anchor".
struct WindowHelpTopic
{
    const char* window;
    const char* topic;
};

// The pages in the order of the contents list; the first is the index.
const QList<HelpPage>& helpContents();
// Every window that has a topic of its own. Windows not listed take their owner's topic.
const QList<WindowHelpTopic>& windowHelpTopics();

QString helpIndexTopic();
// The topic of `window`, else of the nearest window that owns it, else the index.
QString helpTopicForWindow(const QWidget* window);
// The page part of a topic ("custody.html#bulk" -> "custody.html").
QString helpPageOfTopic(const QString& topic);

} // namespace ek
