#pragma once

#include "app/ThemeForm.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QTableView;

namespace ek {

class DataSetModel;
class WdConfigInfo;
class WdMSQuery;
class WdSqlDatabase;

// A plain list of the property room's items (the first thousand by property number), the window the
// program opens until the evidence main window takes its place.
class ItemListWindow : public ThemeForm<QMainWindow>
{
    Q_OBJECT
public:
    explicit ItemListWindow(WdConfigInfo* configuration, QWidget* parent = nullptr);
    ~ItemListWindow() override;

    // Opens the list (again). A failure is shown in an error box and leaves the list empty.
    void reload();

    QTableView* view() const { return m_view; }
    WdMSQuery* query() const { return m_query; }
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateStatus();

    QPointer<WdConfigInfo> m_configuration;
    WdSqlDatabase* m_database;
    WdMSQuery* m_query;
    DataSetModel* m_model;
    QTableView* m_view;
    QLabel* m_status;
    bool m_loadedOnce = false;
};

} // namespace ek
