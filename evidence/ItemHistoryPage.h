#pragma once

#include <QTableView>

class QStandardItemModel;

namespace ek {

class WdSqlDatabase;

// The record view's History page: the item's audit trail, read-only, oldest change first. Read each
// time the page is shown, not with the item, so that it holds the changes made meanwhile.
class ItemHistoryPage : public QTableView
{
    Q_OBJECT
  public:
    explicit ItemHistoryPage(WdSqlDatabase& evidence, QWidget* parent = nullptr);

    // The item the page shows from its next showing on; what it shows now is dropped.
    void setItem(const QString& evpNo);
    // Reads the item's rows. Raises DbError.
    void fill();

  private:
    WdSqlDatabase& m_evidence;
    QStandardItemModel* m_model;
    QString m_evpNo;
};

} // namespace ek
