/*
 * Shows a read-only table of the first thousand items, read by a WdMSQuery on the window's own
 * database connection and presented through a DataSetModel. The constructor only prepares the
 * query, the column titles and the view. The first showEvent queues reload, which links the
 * connection to the configuration, opens the query and shows any failure in an error box. The
 * status label shows whether the query is active and how many rows it holds.
 */
#include "app/ItemListWindow.h"

#include "db/DataSetModel.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

namespace ek {

ItemListWindow::ItemListWindow(WdConfigInfo* configuration, QWidget* parent)
    : ThemeForm<QMainWindow>(parent),
      m_configuration(configuration),
      m_database(new WdSqlDatabase(this)),
      m_query(new WdMSQuery(this)),
      m_model(new DataSetModel(m_query, this)),
      m_view(new QTableView(this)),
      m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("ItemListWindow"));
    setWindowTitle(QStringLiteral("Exhibit Keeper"));

    m_database->setProgramName(QStringLiteral("EVIDENCE"));
    m_query->setConnection(m_database);
    // The list only reads: no editing and no record locks, matching the view's NoEditTriggers.
    m_query->setReadOnly(true);
    m_query->setRecordLocksMake(false);
    m_query->setSql({QStringLiteral("SELECT TOP 1000 EVPNO, OFFENSENO, EXHIBITNO, DESCRIPT, BRAND, SERNO, "
                                    "OFFREPNAME, LOCNO"),
                     QStringLiteral("FROM EVP_PRP"), QStringLiteral("ORDER BY EVPNO")});
    // Titles are keyed by field name, so they must match the columns in the SELECT.
    const QList<QPair<QString, QString>> titles{
        {QStringLiteral("EVPNO"), QStringLiteral("Property Number")},
        {QStringLiteral("OFFENSENO"), QStringLiteral("Offense Number")},
        {QStringLiteral("EXHIBITNO"), QStringLiteral("Exhibit Number")},
        {QStringLiteral("DESCRIPT"), QStringLiteral("Description")},
        {QStringLiteral("BRAND"), QStringLiteral("Brand")},
        {QStringLiteral("SERNO"), QStringLiteral("Serial")},
        {QStringLiteral("OFFREPNAME"), QStringLiteral("Reporting Officer")},
        {QStringLiteral("LOCNO"), QStringLiteral("Location")}};
    for (const auto& [field, title] : titles)
        m_model->setTitle(field, title);

    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    // Row height follows the font: six pixels more than the line height.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(true);
    setCentralWidget(m_view);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exit->setShortcut(QKeySequence::Quit);

    statusBar()->addWidget(m_status, 1);
    // Called before any load, so the status reads "No items loaded" until the query opens.
    updateStatus();
    resize(900, 560);
}

ItemListWindow::~ItemListWindow() = default;

void ItemListWindow::showEvent(QShowEvent* event)
{
    ThemeForm<QMainWindow>::showEvent(event);
    // The list opens once the window is on screen, so that a failure is reported over it and not
    // over the splash.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        // A zero-delay timer runs reload after control returns to the event loop, once the window
        // is shown.
        QTimer::singleShot(0, this, &ItemListWindow::reload);
    }
}

void ItemListWindow::reload()
{
    // Closing first lets reload run again on a list that is already open.
    m_query->close();
    try {
        // m_configuration is a QPointer, so a configuration deleted after construction also ends
        // here.
        if (!m_configuration)
            throw Error(QStringLiteral("The suite configuration is not loaded."));
        // Linking looks the connection string up in ConnectLib, which can fail like any connect.
        if (m_database->wdConfigInfo() != m_configuration)
            m_database->setWdConfigInfo(m_configuration);
        m_query->open();
        m_view->resizeColumnsToContents();
    } catch (const Error& e) {
        // Closed again so that a half-opened query leaves no rows and the status reports nothing
        // loaded.
        m_query->close();
        prompter().error(e.message());
    }
    updateStatus();
}

QString ItemListWindow::statusText() const
{
    if (!m_query->isActive())
        return QStringLiteral("No items loaded");
    const int rows = m_query->recordCount();
    // Example: 1 row reads "1 item", 0 rows "0 items", 250 rows "250 items".
    return rows == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(rows);
}

void ItemListWindow::updateStatus()
{
    m_status->setText(statusText());
}

} // namespace ek
