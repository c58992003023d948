#pragma once

#include <QObject>
#include <QString>

namespace ek {

class WdMSQuery;
class WdSqlDatabase;

namespace inventory {

// One item's rows across every inventory, newest scan first (qryInventoryHist): when and where it was
// scanned, where it was expected, its flags then, and the inventory's description, dates and approval,
// with the locations' descriptions, the scanning and approving employees' names and the item's status.
class InventoryHistory : public QObject
{
    Q_OBJECT
public:
    explicit InventoryHistory(WdSqlDatabase& evidence, QObject* parent = nullptr);

    WdMSQuery& rows() const { return *m_rows; }
    // Reads the item's history again.
    void open(const QString& evpNo);

private:
    WdMSQuery* m_rows;
};

} // namespace inventory
} // namespace ek
