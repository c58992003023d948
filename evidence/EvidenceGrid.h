#pragma once

#include <QIcon>
#include <QList>
#include <QTableView>

namespace ek {

class DataSetModel;
class WdMSQuery;

// How a column of the result grid shows its value.
enum class GridCellKind { Swatch, Check, Icon, Text };

struct EvidenceGridColumn
{
    const char* field;
    int widthChars;
    const char* title;
    GridCellKind kind;
};

// The main window's result grid over the main list: its columns in order with their widths and titles,
// the item-kind swatch, the archived check box and the custody icon, read-only whole-row selection. The
// grid and the list keep one current row.
class EvidenceGrid : public QTableView
{
    Q_OBJECT
public:
    static constexpr int archiveColumnShownWidth = 60;

    explicit EvidenceGrid(WdMSQuery* list, QWidget* parent = nullptr);

    static const QList<EvidenceGridColumn>& columnDefs();
    static QColor evidenceColour() { return QColor(0, 0, 128); }
    static QColor foundPropertyColour() { return QColor(255, 255, 0); }
    static QColor archivedColour() { return QColor(192, 192, 192); }
    // The custody column's images: index 0 not in custody, 1 in custody.
    QIcon custodyIcon(int value) const;

    WdMSQuery* list() const { return m_list; }
    DataSetModel* dataModel() const { return m_model; }
    int columnOfField(const QString& fieldName) const;
    // Pixels for a width given in characters of the grid's font.
    int pixelsForChars(int chars) const;

    // The archived column is 0 pixels wide while archived items are hidden.
    void setArchiveColumnVisible(bool visible);
    bool archiveColumnVisible() const { return m_archiveVisible; }

    // While suspended the grid neither paints nor follows the list's row moves (bulk commands walk it).
    void suspend();
    void resume();
    bool suspended() const { return m_suspended; }

    // The current row's distance from the top of the visible rows, and the scroll that puts the
    // current row back at that distance.
    int activeRowPosition() const;
    void restoreActiveRowPosition(int position);
    int visibleRowCount() const;

Q_SIGNALS:
    // A double click on a row (the main window adds Enter).
    void rowActivated();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void installRoleHooks();
    void applyColumnWidths();
    void followList();

    WdMSQuery* m_list;
    DataSetModel* m_model;
    QIcon m_custodyIcons[2];
    int m_swatchColumn = -1;
    int m_archiveColumn = -1;
    int m_custodyColumn = -1;
    int m_evidenceField = -1;
    int m_archiveField = -1;
    bool m_archiveVisible = false;
    bool m_suspended = false;
    bool m_following = false;
};

} // namespace ek
