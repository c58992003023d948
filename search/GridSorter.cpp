/*
 * Sorts a grid by a click on a column title, with the database doing the ordering. A click reads
 * the column's field name from the model's header, and setSortOrder turns the name into a display
 * label and an ORDER BY expression, either from an alternative definition or from a field of the
 * shown rows. The expression, merged with the secondary fields and reversed for descending order,
 * goes to the list's order (which runs again if it closed) or to the table's order. The sort field
 * name and direction are the state shared by all steps; the header's indicator is redrawn from
 * them after every sort, failed sort and model reset.
 */
#include "search/GridSorter.h"

#include "db/DataSetModel.h"
#include "db/Prompter.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "search/SearchableList.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>

namespace ek {

namespace {

// Long texts and binary values: the grid shows them, but they make no sort order a user could read.
bool isUnsortable(const FieldDef& field)
{
    return field.longText || field.type == QMetaType::QByteArray;
}

// A column name, optionally with its table's alias: nothing that could change the statement.
bool isPlainColumnName(const QString& name)
{
    // "NAME" and "C.NAME" match; "NAME DESC", "A.B.C" and an empty name do not.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return plain.match(name).hasMatch();
}

// Re-enables the grid's painting when the reorder is done, also when it fails.
class PaintingSuspended
{
  public:
    // Remembers whether painting was on, so a grid that was already suspended stays suspended
    // afterwards; the QPointer lets the destructor skip a grid deleted meanwhile.
    explicit PaintingSuspended(QWidget* widget)
        : m_widget(widget), m_wasEnabled(widget && widget->updatesEnabled())
    {
        if (m_widget)
            m_widget->setUpdatesEnabled(false);
    }
    ~PaintingSuspended()
    {
        if (m_widget && m_wasEnabled)
            m_widget->setUpdatesEnabled(true);
    }
    PaintingSuspended(const PaintingSuspended&) = delete;
    PaintingSuspended& operator=(const PaintingSuspended&) = delete;

  private:
    QPointer<QWidget> m_widget;
    bool m_wasEnabled;
};

} // namespace

GridSorter::GridSorter(QTableView* grid, SearchableList* list, QObject* parent)
    : QObject(parent), m_grid(grid), m_list(list), m_dataSet(list ? &list->dataSet() : nullptr)
{
    connectGrid();
}

GridSorter::GridSorter(QTableView* grid, WdMSTable* table, QObject* parent)
    : QObject(parent), m_grid(grid), m_list(nullptr), m_table(table)
{
    connectGrid();
}

void GridSorter::connectGrid()
{
    if (!m_grid)
        return;
    QHeaderView* header = m_grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 clears the indicator until a first sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &GridSorter::titleClicked);
    // A reopened dataset resets the model, which may move or drop the header's indicator.
    if (QAbstractItemModel* model = m_grid->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &GridSorter::showSortIndicator);
        connect(model, &QAbstractItemModel::headerDataChanged, this, &GridSorter::showSortIndicator);
    }
}

QTableView* GridSorter::grid() const
{
    return m_grid;
}

WdMSQuery* GridSorter::dataSet() const
{
    return m_dataSet;
}

DataSet* GridSorter::rows() const
{
    if (m_table)
        return m_table;
    return m_dataSet;
}

void GridSorter::titleClicked(int section)
{
    // Empty without a grid or model; that name fails in resolve and ends as the "cannot be sorted"
    // message.
    const QString fieldName =
        m_grid && m_grid->model()
            ? m_grid->model()->headerData(section, Qt::Horizontal, DataSetModel::FieldNameRole).toString()
            : QString();
    if (beforeSort)
        beforeSort(*this);
    try {
        // Names compare without case: sorted ascending by NAME, a click on NAME sorts descending;
        // a click on any other column sorts it ascending.
        if (!m_sortFieldName.isEmpty() && fieldName.compare(m_sortFieldName, Qt::CaseInsensitive) == 0)
            setSortOrder(fieldName, !m_sortDescending);
        else
            setSortOrder(fieldName, false);
    } catch (const GridSorterError&) {
        // The header flips its indicator on a click by itself; put back the order actually in force.
        showSortIndicator();
        prompter().information(QStringLiteral("This column cannot be sorted."));
    } catch (...) {
        showSortIndicator();
        throw;
    }
}

void GridSorter::setSortOrder(const QString& sortFieldName, bool sortDescending)
{
    // Resolved before any member changes, so a refused name leaves the current sort as it was.
    const SortTarget target = resolve(sortFieldName);

    m_sortFieldName = sortFieldName;
    m_sortDescending = sortDescending;
    m_sortFieldDisplayLabel = target.displayLabel;
    m_sortExpression = target.expression;

    QString orderBy = m_sortExpression;
    if (!m_secondarySortFields.trimmed().isEmpty())
        orderBy = sqlroutines::mergeOrderBy(orderBy, m_secondarySortFields);
    // Reversal comes after the secondary fields are merged, so it acts on the whole merged clause.
    if (m_sortDescending)
        orderBy = sqlroutines::toggleOrderBy(orderBy);

    try {
        reorder(orderBy);
    } catch (...) {
        showSortIndicator();
        throw;
    }
    showSortIndicator();
    if (afterSort)
        afterSort(*this);
}

GridSorter::SortTarget GridSorter::resolve(const QString& sortFieldName) const
{
    const DataSet* shown = rows();
    // Without rows or a name the index is -1, so the only way on is an alternative definition.
    const int fieldIndex = shown && !sortFieldName.isEmpty() ? shown->fieldIndex(sortFieldName) : -1;
    const FieldDef* field = fieldIndex >= 0 ? &shown->fieldDef(fieldIndex) : nullptr;

    QString definition;
    // Definitions are looked up first, so one overrides the field checks below, even for
    // calculated or long-text fields.
    if (!findAltSortDef(sortFieldName, &definition)) {
        // A dataset never opened knows no fields yet: its initial order is set by a column's name.
        if (shown && !shown->isActive() && shown->fieldCount() == 0) {
            if (!isPlainColumnName(sortFieldName))
                throw GridSorterError(QStringLiteral("Field not found."));
            return {sortFieldName, sortFieldName};
        }
        if (field && isUnsortable(*field))
            throw GridSorterError(QStringLiteral("Field cannot be sorted."));
        if (!field || field->calculated)
            throw GridSorterError(QStringLiteral("Field not found."));
        // Equal to the dataset's own field name but for letter case, so never text from elsewhere.
        return {columnTitle(field->name), sortFieldName};
    }

    const qsizetype open = definition.indexOf(QLatin1Char('['));
    const qsizetype close = open >= 0 ? definition.indexOf(QLatin1Char(']'), open) : -1;
    // "[Customer]C.NAME, C.ID" gives the label "Customer" and the expression "C.NAME, C.ID"; the
    // bracketed label is cut out wherever it stands.
    if (open >= 0 && close > open) {
        const QString label = definition.mid(open + 1, close - open - 1);
        const QString expression = (definition.left(open) + definition.mid(close + 1)).trimmed();
        return {label, expression};
    }
    // With no brackets the label is the column title, or the name itself when the field is not in
    // the rows.
    return {field ? columnTitle(field->name) : sortFieldName, definition.trimmed()};
}

bool GridSorter::findAltSortDef(const QString& name, QString* value) const
{
    if (name.isEmpty())
        return false;
    for (const QString& line : m_altSortDefs) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' or starting with '=' are skipped; the first matching line wins, and
        // its value is trimmed later by resolve.
        if (equals <= 0)
            continue;
        if (line.left(equals).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            *value = line.mid(equals + 1);
            return true;
        }
    }
    return false;
}

int GridSorter::columnOf(const QString& fieldName) const
{
    const QAbstractItemModel* model = m_grid ? m_grid->model() : nullptr;
    if (!model || fieldName.isEmpty())
        return -1;
    // Matches the field name in any letter case; the first matching column wins.
    for (int section = 0; section < model->columnCount(); ++section) {
        const QString name =
            model->headerData(section, Qt::Horizontal, DataSetModel::FieldNameRole).toString();
        if (name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return section;
    }
    return -1;
}

QString GridSorter::columnTitle(const QString& fieldName) const
{
    const int section = columnOf(fieldName);
    const QString title =
        section >= 0 ? m_grid->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString()
                     : QString();
    // An empty title or a field with no shown column falls back to the field name.
    return title.isEmpty() ? fieldName : title;
}

void GridSorter::reorder(const QString& orderBy)
{
    // A table grid orders through its table and returns before the list path; m_list is reached
    // only when m_dataSet, taken from the list, is set.
    if (m_table) {
        PaintingSuspended suspended(m_grid);
        sqlroutines::setTableOrder(*m_table, orderBy);
        return;
    }
    if (!m_dataSet)
        return;
    PaintingSuspended suspended(m_grid);
    const bool wasOpen = m_dataSet->isActive();
    m_list->setOrder(orderBy);
    // Runs again only for a list that was open and that changing its order closed; a list never
    // opened stays closed.
    if (wasOpen && !m_dataSet->isActive())
        m_list->run();
}

void GridSorter::showSortIndicator()
{
    if (!m_grid)
        return;
    // Section -1 for no sort field or a field with no shown column, which clears the indicator.
    const int section = columnOf(m_sortFieldName);
    m_grid->horizontalHeader()->setSortIndicator(section,
                                                 m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

} // namespace ek
