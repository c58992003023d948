/*
 * A read-only table view that shows the main list through a DataSetModel and keeps one current row
 * shared with that list. Its columns, widths and titles come from the static column table. Role
 * hooks turn three raw fields into a colour swatch, an archived check box and a custody icon,
 * reading flags straight from the list. Each model reset first looks up the columns and fields
 * again, then reapplies the widths and moves the grid to the list's row. m_following stops the two
 * directions of the row sync from feeding each other, and m_suspended stops both while bulk
 * commands walk the list.
 */
#include "evidence/EvidenceGrid.h"

#include "db/DataSetModel.h"
#include "db/WdMSQuery.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

namespace ek {

namespace {

// Draws on a 16x16 transparent pixmap. An item in custody gets a green filled circle with a white
// tick, and any other item gets a grey outline circle only.
QIcon drawCustodyIcon(bool inCustody)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (inCustody) {
        p.setPen(QPen(QColor(0, 90, 0), 1.5));
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(Qt::white, 2));
        p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(7.5, 10.5), QPointF(11, 5.5)}));
    } else {
        p.setPen(QPen(QColor(128, 128, 128), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    }
    return QIcon(pixmap);
}

} // namespace

// Built once and shared by every grid. The order here is the column order of the model. widthChars
// counts characters for pixelsForChars, except the Check column, which gets the fixed pixel width
// archiveColumnShownWidth.
const QList<EvidenceGridColumn>& EvidenceGrid::columnDefs()
{
    static const QList<EvidenceGridColumn> columns = {
        {"RecordState", 2, "", GridCellKind::Swatch},
        {"ARCHIVE", 4, "Archived", GridCellKind::Check},
        {"CUSTODYINT", 10, "In Custody", GridCellKind::Icon},
        {"EVPNO", 18, "Property Number", GridCellKind::Text},
        {"OFFENSENO", 18, "Offense Number", GridCellKind::Text},
        {"EXHIBITNO", 15, "Exhibit Number", GridCellKind::Text},
        {"OFFENSE", 42, "Offense Description", GridCellKind::Text},
        {"ARTICLE", 20, "Article", GridCellKind::Text},
        {"DESCRIPT", 17, "Description", GridCellKind::Text},
        {"BRAND", 12, "Brand", GridCellKind::Text},
        {"MODELNO", 12, "Model", GridCellKind::Text},
        {"SERNO", 20, "Serial", GridCellKind::Text},
        {"OAN", 20, "OAN", GridCellKind::Text},
        {"OFFREPNAME", 25, "Reporting Officer", GridCellKind::Text},
        {"OFFREPNO", 9, "Officer", GridCellKind::Text},
        {"COURTNO", 15, "Court Case", GridCellKind::Text},
        {"STATENO", 15, "State Case", GridCellKind::Text},
        {"FEDERALNO", 15, "Other Number", GridCellKind::Text},
        {"LOCDESC", 79, "Storage Location", GridCellKind::Text},
        {"ENTERBY", 10, "Entered By", GridCellKind::Text},
        {"ENTERD", 18, "Entered", GridCellKind::Text},
    };
    return columns;
}

EvidenceGrid::EvidenceGrid(WdMSQuery* list, QWidget* parent)
    : QTableView(parent), m_list(list), m_model(new DataSetModel(list, this)),
      m_custodyIcons{drawCustodyIcon(false), drawCustodyIcon(true)}
{
    QStringList fields;
    for (const EvidenceGridColumn& c : columnDefs()) {
        // Titles are registered per field before setColumns, so the header has its texts when the
        // columns appear.
        fields << QLatin1String(c.field);
        m_model->setTitle(QLatin1String(c.field), QLatin1String(c.title));
    }
    m_model->setColumns(fields);
    // The hooks' modelReset connection is made before the one below, and Qt calls slots in
    // connection order. So on every reset the columns and fields are looked up again before widths
    // are applied and the list is followed.
    installRoleHooks();
    setModel(m_model);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    // A two-character minimum lets the swatch column, which is two characters wide, keep its
    // width.
    horizontalHeader()->setMinimumSectionSize(pixelsForChars(2));
    // The selection stays visible while the focus is in the search area.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);

    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followList();
    });
    // Moves of the list's current row (for example from navigation commands) move the grid's
    // current cell too.
    connect(list, &DataSet::scrolled, this, &EvidenceGrid::followList);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated();
    });
    // Gives widths to whatever columns the model already resolves; columnOfField returns -1 for
    // the others, and they get their widths at the next reset.
    applyColumnWidths();
}

void EvidenceGrid::installRoleHooks()
{
    // The fields behind the colours, found again whenever the list (re)opens.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_swatchColumn = m_model->columnOfField(QStringLiteral("RecordState"));
        m_archiveColumn = m_model->columnOfField(QStringLiteral("ARCHIVE"));
        m_custodyColumn = m_model->columnOfField(QStringLiteral("CUSTODYINT"));
        // EVIDENCE is not one of the grid's columns, so its field index is taken from the list
        // itself. While the list is closed the index is -1, which makes flag() false.
        m_evidenceField = m_list->isActive() ? m_list->fieldIndex(QStringLiteral("EVIDENCE")) : -1;
        m_archiveField = m_list->isActive() ? m_list->fieldIndex(QStringLiteral("ARCHIVE")) : -1;
    });
    // A flag is set when the field exists and its value converts to a non-zero integer; a null
    // value counts as not set.
    const auto flag = [this](int row, int field) {
        return field >= 0 && m_list->valueAt(row, field).toInt() != 0;
    };
    // The swatch shows the item kind: navy for evidence and yellow for found property. The
    // archived column turns grey only on archived rows.
    m_model->setRoleHook(Qt::BackgroundRole, [this, flag](const QModelIndex& index) -> QVariant {
        if (index.column() == m_swatchColumn)
            return flag(index.row(), m_evidenceField) ? evidenceColour() : foundPropertyColour();
        if (index.column() == m_archiveColumn && flag(index.row(), m_archiveField))
            return archivedColour();
        return {};
    });
    // The three graphic columns show an empty text so that the raw number is not painted over the
    // colour, box or icon. The raw value stays available under EditRole.
    m_model->setRoleHook(Qt::DisplayRole, [this](const QModelIndex& index) -> QVariant {
        const int c = index.column();
        return c == m_swatchColumn || c == m_archiveColumn || c == m_custodyColumn ? QVariant(QString()) : QVariant();
    });
    m_model->setRoleHook(Qt::CheckStateRole, [this, flag](const QModelIndex& index) -> QVariant {
        if (index.column() != m_archiveColumn)
            return {};
        return flag(index.row(), m_archiveField) ? Qt::Checked : Qt::Unchecked;
    });
    m_model->setRoleHook(Qt::DecorationRole, [this](const QModelIndex& index) -> QVariant {
        if (index.column() != m_custodyColumn)
            return {};
        // The raw CUSTODYINT value picks the icon. Only the value 1 counts as in custody, so 0,
        // null or any other number shows the grey circle.
        return custodyIcon(m_model->data(index, Qt::EditRole).toInt());
    });
}

QIcon EvidenceGrid::custodyIcon(int value) const
{
    return m_custodyIcons[value == 1 ? 1 : 0];
}

int EvidenceGrid::columnOfField(const QString& fieldName) const
{
    return m_model->columnOfField(fieldName);
}

// Example: an 18-character column with a character width of 8 and a focus margin of 1 gives 18*8 +
// 2*1 + 2 = 148 pixels.
int EvidenceGrid::pixelsForChars(int chars) const
{
    // Item texts are entered in upper case: a character is as wide as an upper-case letter of the
    // grid's font (the font's average is a lower-case one and cuts property numbers short).
    const int charWidth = qMax(fontMetrics().averageCharWidth(), fontMetrics().horizontalAdvance(QLatin1Char('X')));
    return chars * charWidth + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2;
}

void EvidenceGrid::applyColumnWidths()
{
    for (const EvidenceGridColumn& c : columnDefs()) {
        const int column = m_model->columnOfField(QLatin1String(c.field));
        if (column < 0)
            continue;
        // The archived column is hidden rather than narrowed, and it gets its fixed width again
        // each time it is shown.
        if (c.kind == GridCellKind::Check) {
            setColumnHidden(column, !m_archiveVisible);
            if (m_archiveVisible)
                setColumnWidth(column, archiveColumnShownWidth);
            continue;
        }
        setColumnWidth(column, pixelsForChars(c.widthChars));
        // The swatch column cannot be resized by the user.
        if (c.kind == GridCellKind::Swatch)
            horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    }
}

void EvidenceGrid::setArchiveColumnVisible(bool visible)
{
    m_archiveVisible = visible;
    applyColumnWidths();
}

void EvidenceGrid::suspend()
{
    m_suspended = true;
    setUpdatesEnabled(false);
}

void EvidenceGrid::resume()
{
    m_suspended = false;
    setUpdatesEnabled(true);
    followList();
}

void EvidenceGrid::followList()
{
    // setCurrentIndex below calls currentChanged, and m_following keeps that call from moving the
    // list back while the grid is only following it.
    if (m_suspended || m_following)
        return;
    m_following = true;
    const int row = m_list->isActive() ? m_list->currentRow() : -1;
    if (row >= 0 && row < m_model->rowCount()) {
        // Keeps the cell's column when the row changes. With no current cell the column is -1,
        // which becomes 0.
        const int column = qMax(0, currentIndex().column());
        setCurrentIndex(m_model->index(row, column));
    } else {
        // No current cell is set when the list is closed, has no current row, or is ahead of the
        // model's rows.
        setCurrentIndex({});
    }
    m_following = false;
}

void EvidenceGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Only a move the user makes in the grid is pushed to the list. Moves made by followList, or
    // made while the grid is suspended, are not pushed.
    if (m_following || m_suspended || !current.isValid() || !m_list->isActive())
        return;
    // The list is not moved while it is editing a row. The m_following guard makes the list's
    // resulting scrolled signal return from followList at once.
    if (current.row() != m_list->currentRow() && !m_list->isEditing()) {
        m_following = true;
        m_list->moveTo(current.row());
        m_following = false;
    }
}

int EvidenceGrid::visibleRowCount() const
{
    // Uses the first row's height, or the default section height when the grid has no rows.
    // Example: a 300-pixel viewport with 24-pixel rows gives 12.
    const int height = rowHeight(0) > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize();
    return qMax(1, viewport()->height() / qMax(1, height));
}

int EvidenceGrid::activeRowPosition() const
{
    const int row = m_list->isActive() ? m_list->currentRow() : -1;
    const int top = rowAt(0);
    // Example: current row 40 with row 35 at the top gives 5. The result is 0 when there is no
    // current row or no visible row, and negative when the current row lies above the view.
    return row < 0 || top < 0 ? 0 : row - top;
}

void EvidenceGrid::restoreActiveRowPosition(int position)
{
    const int row = m_list->isActive() ? m_list->currentRow() : -1;
    if (row < 0)
        return;
    // The grid scrolls by rows: the first visible row is the scroll bar's value.
    verticalScrollBar()->setValue(qMax(0, row - qMax(0, position)));
}

} // namespace ek
