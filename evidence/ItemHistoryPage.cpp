/*
 * Shows one item's audit trail in a read-only six-column table built from readAuditTrail's
 * records. setItem only records the number and clears the rows, and fill reads and shows them.
 * fill does nothing until an item is set.
 */
#include "evidence/ItemHistoryPage.h"

#include "evidence/ItemHistory.h"
#include "ui/ResultGrid.h"

#include <QHeaderView>
#include <QLocale>
#include <QStandardItemModel>

namespace ek {

namespace {

const QStringList titles{QStringLiteral("Time"),  QStringLiteral("User"),   QStringLiteral("Workstation"),
                         QStringLiteral("Table"), QStringLiteral("Action"), QStringLiteral("Changes")};

// With login "clerk" and personnel number "42" the text is "clerk (42)"; a login alone is shown
// bare.
QString userText(const AuditRecord& r)
{
    // A change made outside the program has no login: the server's user names who made it.
    if (r.loginName.isEmpty())
        return r.serverUser.isEmpty() ? QString() : QStringLiteral("(%1)").arg(r.serverUser);
    return r.personnelNo.isEmpty() ? r.loginName : QStringLiteral("%1 (%2)").arg(r.loginName, r.personnelNo);
}

} // namespace

ItemHistoryPage::ItemHistoryPage(WdSqlDatabase& evidence, QWidget* parent)
    : QTableView(parent), m_evidence(evidence), m_model(new QStandardItemModel(0, int(titles.size()), this))
{
    setObjectName(QStringLiteral("AuditHistory"));
    m_model->setHorizontalHeaderLabels(titles);
    setModel(m_model);
    setUpResultGrid(*this);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    horizontalHeader()->setStretchLastSection(true);
}

void ItemHistoryPage::setItem(const QString& evpNo)
{
    m_evpNo = evpNo;
    m_model->removeRows(0, m_model->rowCount());
}

void ItemHistoryPage::fill()
{
    if (m_evpNo.isEmpty())
        return;
    // The rows are cleared again because fill may run several times for the same item.
    m_model->removeRows(0, m_model->rowCount());
    const QVector<AuditRecord> records = readAuditTrail(m_evidence, AuditFilter{.itemNo = m_evpNo});
    for (const AuditRecord& r : records) {
        QList<QStandardItem*> row;
        // Each record holds its time in UTC, and it is shown in local time.
        for (const QString& text : {QLocale().toString(r.changedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                    userText(r), r.workstation, r.table, auditActionText(r.action),
                                    readableAuditChanges(r.action, r.changes)})
            row << new QStandardItem(text);
        // The last cell, the changes, also carries its full text as a tooltip.
        row.last()->setToolTip(row.last()->text());
        m_model->appendRow(row);
    }
    // The changes take the rest of the width and wrap there.
    for (int column = 0; column + 1 < m_model->columnCount(); ++column)
        resizeColumnToContents(column);
    resizeRowsToContents();
}

} // namespace ek
