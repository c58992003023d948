/*
 * Holds two fixed tables: the help pages, and window object names mapped to topics. A window is
 * resolved to a topic by walking up through the windows that own it until one has an entry. When
 * none does, the first page is used.
 */
#include "ui/HelpTopics.h"

#include <QWidget>

namespace ek {

const QList<HelpPage>& helpContents()
{
    // A function-local static, built once on first use. The first entry must stay the index page,
    // because helpIndexTopic takes first().
    static const QList<HelpPage> pages = {
        {"index.html", "Exhibit Keeper Help"},
        {"finding-items.html", "Finding items"},
        {"item-record.html", "Adding and editing an item"},
        {"custody.html", "Custody entries and storage locations"},
        {"labels-reports.html", "Labels and reports"},
        {"batch-scanning.html", "Batch scanning"},
        {"inventories.html", "Inventories"},
        {"configuration.html", "Configuration"},
    };
    return pages;
}

const QList<WindowHelpTopic>& windowHelpTopics()
{
    static const QList<WindowHelpTopic> topics = {
        {"frmEvidenceMain", "index.html"},
        {"frmLoginDialog", "index.html#login"},
        {"frmChangePasswordDlg", "index.html#login"},
        {"frmAbout", "index.html"},
        {"frmColorLegend", "finding-items.html#colours"},
        {"frmEVRecordView", "item-record.html"},
        {"frmAnalysis", "item-record.html#analysis"},
        {"frmEvImageList", "item-record.html#images"},
        {"frmImage", "item-record.html#images"},
        {"frmOffProperty", "item-record.html#import"},
        {"frmMasterNameIndex", "item-record.html#persons"},
        {"frmSearchEmpMast", "item-record.html#officers"},
        {"COCEntryForm", "custody.html#entry"},
        {"frmUpdateStorageLocation", "custody.html#locations"},
        {"frmEvidenceListingRpt", "labels-reports.html#listing"},
        {"frmPrintDetailRecord", "labels-reports.html#detail"},
        {"BatchScanForm", "batch-scanning.html"},
        {"frmInventory", "inventories.html#list"},
        {"frmInventoryRecord", "inventories.html#record"},
        {"frmPickLocation", "inventories.html#locations"},
        {"frmBarcodeScan", "inventories.html#scanning"},
        {"frmConfig", "configuration.html"},
    };
    return topics;
}

QString helpIndexTopic()
{
    // first() needs the contents list to be non-empty, which the table above keeps true.
    return QLatin1String(helpContents().first().file);
}

namespace {

QString ownTopic(const QWidget* window)
{
    for (const WindowHelpTopic& entry : windowHelpTopics()) {
        // Matched exactly and case-sensitively by object name; the first entry with that name
        // wins.
        if (window->objectName() == QLatin1String(entry.window))
            return QLatin1String(entry.topic);
    }
    return {};
}

} // namespace

QString helpTopicForWindow(const QWidget* window)
{
    // Message boxes, input boxes and progress windows belong to the task of the window they came from.
    for (const QWidget* w = window ? window->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        // Each step goes to the parent widget's top-level window. For example, a message box
        // parented inside frmEVRecordView has no entry of its own, so the loop reaches the record
        // view and returns "item-record.html".
        const QString topic = ownTopic(w);
        if (!topic.isEmpty())
            return topic;
    }
    return helpIndexTopic();
}

QString helpPageOfTopic(const QString& topic)
{
    // Keeps the text before the first '#'; a topic without '#' comes back whole.
    return topic.section(QLatin1Char('#'), 0, 0);
}

} // namespace ek
