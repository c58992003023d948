/*
 * Shows a DataSet's rows in a table whose text and check columns are edited in place, each view
 * column matched to a ReferenceColumn by field name. Typed text reaches the rows through
 * EditableModel::setData and writeCell, and a check box through toggleCheck on a click or the
 * space bar. Both go through the owner's runner, which makes the clicked row current (posting the
 * row left) and puts it into edit. Column widths are fitted to the design and to the values when
 * the grid is built and after each model reset, and their sum sets the grid's least width.
 */
#include "evidence/ReferenceGrid.h"

#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "ui/GridRowLink.h"
#include "ui/UpperCaseValidator.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

namespace ek {

namespace {

using Kind = ReferenceColumn::Kind;

// The dataset's rows with their text cells editable; a write goes to the grid, which owns the rules.
class EditableModel : public DataSetModel
{
  public:
    using Writer = std::function<bool(const QModelIndex&, const QVariant&)>;
    using Editable = std::function<bool(int column)>;

    EditableModel(DataSet* rows, Editable editable, Writer writer, QObject* parent)
        : DataSetModel(rows, parent), m_editable(std::move(editable)), m_writer(std::move(writer))
    {
    }

    // Adds editability per column on top of the base flags; the grid decides which columns are
    // editable, namely its Text and UpperText columns.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = DataSetModel::flags(index);
        if (index.isValid() && m_editable(index.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Accepts only edit-role values for editable columns; the result is the grid's writer's, so a
    // refused write returns false.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !m_editable(index.column()))
            return false;
        return m_writer(index, value);
    }

  private:
    Editable m_editable;
    Writer m_writer;
};

// A one-line editor that keeps to the column's width and, where the column wants it, to capitals.
class CellDelegate : public QStyledItemDelegate
{
  public:
    CellDelegate(std::function<const ReferenceColumn*(int)> columnAt, QObject* parent)
        : QStyledItemDelegate(parent), m_columnAt(std::move(columnAt))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        // A column without a ReferenceColumn gets a plain editor with no length limit and no case
        // rule.
        if (const ReferenceColumn* column = m_columnAt(index.column())) {
            if (column->maxLength > 0)
                editor->setMaxLength(column->maxLength);
            // The validator turns typed letters into capitals; writeCell upper-cases again, which
            // also covers values that reach it another way.
            if (column->kind == Kind::UpperText)
                editor->setValidator(new UpperCaseValidator(editor));
        }
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        // An editor closed without a change writes nothing, so opening and leaving a cell does not
        // put its row into edit.
        if (text != index.data(Qt::EditRole).toString())
            model->setData(index, text, Qt::EditRole);
    }

  private:
    std::function<const ReferenceColumn*(int)> m_columnAt;
};

} // namespace

ReferenceGrid::ReferenceGrid(DataSet& rows, const QList<ReferenceColumn>& columns, Runner run,
                             QWidget* parent)
    : QTableView(parent), m_rows(rows), m_columns(columns), m_run(std::move(run))
{
    // Only Text and UpperText columns are editable; Check columns change through toggleCheck and
    // ReadOnly ones not at all. The writer maps the view column back to its field name for
    // writeCell and refuses a column with no ReferenceColumn.
    auto* model = new EditableModel(
        &rows,
        [this](int column) {
            const ReferenceColumn* c = columnAt(column);
            return c && (c->kind == Kind::Text || c->kind == Kind::UpperText);
        },
        [this](const QModelIndex& index, const QVariant& value) {
            const ReferenceColumn* c = columnAt(index.column());
            return c && writeCell(index.row(), QLatin1String(c->field), value);
        },
        this);
    m_model = model;
    // Model columns follow the order of the ReferenceColumn list, each with its title from the
    // list.
    QStringList fields;
    for (const ReferenceColumn& c : m_columns) {
        fields << QLatin1String(c.field);
        model->setTitle(QLatin1String(c.field), QLatin1String(c.title));
    }
    model->setColumns(fields);
    const auto isCheck = [this](const QModelIndex& index) {
        const ReferenceColumn* c = columnAt(index.column());
        return c && c->kind == Kind::Check;
    };
    // A check cell shows a box and no text: its display text is blanked, and its check state comes
    // from the stored value, where any non-zero number is Checked. Other cells get an empty
    // QVariant from both hooks.
    model->setRoleHook(Qt::DisplayRole, [isCheck](const QModelIndex& index) -> QVariant {
        return isCheck(index) ? QVariant(QString()) : QVariant();
    });
    model->setRoleHook(Qt::CheckStateRole, [model, isCheck](const QModelIndex& index) -> QVariant {
        if (!isCheck(index))
            return {};
        return model->data(index, Qt::EditRole).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    });
    setModel(model);
    setItemDelegate(new CellDelegate([this](int column) { return columnAt(column); }, this));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Tab moves focus out of the grid instead of from cell to cell.
    setTabKeyNavigation(false);
    setWordWrap(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    // A text column is at least as wide as the list's design says, and wider where its values need it
    // (up to what the column holds): "BULK STORAGE" in a room column made for "6" is read whole.
    const auto applyWidths = [this] {
        m_fittedWidths.clear();
        for (int column = 0; column < m_model->columnCount(); ++column)
            if (const ReferenceColumn* c = columnAt(column)) {
                // Example: with widthChars 4 the column starts at pixelsForChars(4); with
                // maxLength 20, values whose size hint is wider widen it, but never past
                // pixelsForChars(20).
                int width = columnWidth(*c);
                if (c->maxLength > 0)
                    width = qMax(width, qMin(sizeHintForColumn(column), pixelsForChars(c->maxLength)));
                horizontalHeader()->resizeSection(column, width);
                // m_fittedWidths is rebuilt from empty on each pass and gets one entry per column
                // that has a ReferenceColumn.
                m_fittedWidths << width;
            }
        setMinimumWidth(preferredWidth());
    };
    applyWidths();
    // Refitted after each reset, since reloaded values can need other widths.
    connect(m_model, &QAbstractItemModel::modelReset, this, applyWidths);

    // Row moves made by the link run through the runner: the row left is posted first, and when
    // that post throws a refusal, move is never called.
    auto* link = new GridRowLink(
        *this, rows,
        [this](const std::function<void()>& move) {
            m_run([&] {
                if (postPending)
                    postPending();
                move();
            });
        },
        this);
    link->follow();
}

const ReferenceColumn* ReferenceGrid::columnAt(int column) const
{
    // Maps a view column to its dataset field, then to the ReferenceColumn of that field's name;
    // null before the model exists or for a column with no matching entry.
    const int field = m_model ? m_model->fieldOfColumn(column) : -1;
    if (field < 0)
        return nullptr;
    return columnFor(m_rows.fieldDef(field).name);
}

const ReferenceColumn* ReferenceGrid::columnFor(const QString& fieldName) const
{
    // Field names are matched regardless of case, and the first match wins; the pointer points
    // into m_columns, which nothing here changes after construction.
    for (const ReferenceColumn& c : m_columns)
        if (fieldName.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

int ReferenceGrid::columnOfField(const QString& fieldName) const
{
    return m_model->columnOfField(fieldName);
}

int ReferenceGrid::pixelsForChars(int chars) const
{
    // Most of these texts are typed in capitals, which are wider than the font's average character.
    const int charWidth =
        qMax(fontMetrics().averageCharWidth(), fontMetrics().horizontalAdvance(QLatin1Char('X')));
    // Example: 10 characters at a character width of 8 pixels with a focus margin of 1 take 10*8 +
    // 2*1 + 2 = 84 pixels.
    return chars * charWidth + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 2;
}

int ReferenceGrid::columnWidth(const ReferenceColumn& column) const
{
    // A flag column is narrower than its title, which must still be read whole.
    const int title = horizontalHeader()->fontMetrics().horizontalAdvance(QLatin1String(column.title)) + 12;
    // Example: a two-character flag column titled "Custody" takes the title's width plus 12
    // whenever that exceeds its character width.
    return qMax(pixelsForChars(column.widthChars), title);
}

int ReferenceGrid::preferredWidth() const
{
    // The scroll bar's width is always counted, so the columns fit whether it shows or not.
    int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int fitted : m_fittedWidths)
        width += fitted;
    return width;
}

bool ReferenceGrid::writeCell(int row, const QString& fieldName, const QVariant& value)
{
    // Unknown and ReadOnly columns are refused before the runner is called, so no refusal is shown
    // for them; otherwise the result is the runner's.
    const ReferenceColumn* column = columnFor(fieldName);
    if (!column || column->kind == Kind::ReadOnly)
        return false;
    return m_run([&] {
        // Leaving the list's current row posts it first; a write to the row already current adds
        // to the edit in progress.
        if (m_rows.currentRow() != row) {
            if (postPending)
                postPending();
            m_rows.moveTo(row);
        }
        QVariant written = value;
        if (column->kind == Kind::UpperText)
            written = value.toString().toUpper();
        // edit() follows the move, so it is the target row that goes into edit.
        m_rows.edit();
        m_rows.setValue(fieldName, written);
    });
}

bool ReferenceGrid::toggleCheck(int row, const QString& fieldName)
{
    // Rows out of range and unknown fields return false without calling the runner. The new value
    // is the opposite of the stored one: 0 or null gives 1, anything else gives 0.
    const int field = m_rows.fieldIndex(fieldName);
    if (field < 0 || row < 0 || row >= m_rows.recordCount())
        return false;
    return writeCell(row, fieldName, m_rows.valueAt(row, field).toInt() != 0 ? 0 : 1);
}

void ReferenceGrid::editCurrentRow()
{
    // The grid takes focus even when there is no current row to edit.
    setFocus();
    const int row = m_rows.currentRow();
    if (row < 0)
        return;
    // The first Text or UpperText column in view order gets the editor; a grid with none opens
    // nothing.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const ReferenceColumn* c = columnAt(column);
        if (c && (c->kind == Kind::Text || c->kind == Kind::UpperText)) {
            const QModelIndex index = m_model->index(row, column);
            setCurrentIndex(index);
            edit(index);
            return;
        }
    }
}

void ReferenceGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Ctrl+Delete is consumed even when no deleteRequested handler is set; with other modifiers
    // the key goes on to the table.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        if (deleteRequested)
            deleteRequested();
        return;
    }
    // Space toggles only on a check column; elsewhere it falls through to the table's own
    // handling.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && current.isValid()) {
        const ReferenceColumn* c = columnAt(current.column());
        if (c && c->kind == Kind::Check) {
            toggleCheck(current.row(), QLatin1String(c->field));
            return;
        }
    }
    // Skipped while a cell editor is open, so that Escape first closes the editor; a later Escape
    // then drops the row's changes.
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && m_rows.isActive() &&
        m_rows.isEditing()) {
        m_rows.cancel();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ReferenceGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handling runs first, so any change of current row caused by the click has happened
    // before the rows are compared below. When the list's current row is not the clicked one, as
    // after a refused move, the box stays as it is.
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    const ReferenceColumn* c = index.isValid() ? columnAt(index.column()) : nullptr;
    // One click on a check box changes it, as on a form; the row it is in becomes current first.
    if (c && c->kind == Kind::Check && m_rows.isActive() && m_rows.currentRow() == index.row())
        toggleCheck(index.row(), QLatin1String(c->field));
}

} // namespace ek
