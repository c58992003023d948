#pragma once

#include <QList>
#include <QTableView>
#include <functional>

namespace ek {

class DataSet;
class DataSetModel;

struct ReferenceColumn
{
    enum class Kind
    {
        Text,      // typed as it stands
        UpperText, // letters turned into capitals as they are typed
        Check,     // a flag, toggled by one click or the space bar
        ReadOnly
    };
    const char* field;
    int widthChars;
    const char* title;
    Kind kind;
    // Characters a text cell takes; 0 for no limit.
    int maxLength = 0;
};

// A grid that edits a short list in place: a cell written puts its row into edit, and the row is
// posted when the grid leaves it (through postPending, which the owner sets). Every change runs
// through the owner's runner, which shows a refusal; a refused move keeps the grid on its row.
// Ctrl+Delete asks the owner to delete the row; Esc drops the changes of a row in edit (with none,
// the key goes on to the window).
class ReferenceGrid : public QTableView
{
    Q_OBJECT
  public:
    // Runs an action, showing a refusal the window's way; true when it ran to its end.
    using Runner = std::function<bool(const std::function<void()>&)>;

    ReferenceGrid(DataSet& rows, const QList<ReferenceColumn>& columns, Runner run,
                  QWidget* parent = nullptr);

    DataSet& rows() const { return m_rows; }
    DataSetModel* dataModel() const { return m_model; }
    int columnOfField(const QString& fieldName) const;
    int pixelsForChars(int chars) const;
    // A column's width: its characters, and at least its title.
    int columnWidth(const ReferenceColumn& column) const;
    // The width the columns take together, with the frame and a scroll bar; the grid's least width.
    int preferredWidth() const;

    // Posts the row in edit before the grid moves to another one.
    std::function<void()> postPending;
    // Ctrl+Delete on a row.
    std::function<void()> deleteRequested;

    // What typing into a cell or clicking a check box does: the grid's row becomes the list's current
    // row (the row left is posted first), goes into edit and takes the value. False when refused.
    bool writeCell(int row, const QString& fieldName, const QVariant& value);
    bool toggleCheck(int row, const QString& fieldName);
    // Focuses the grid on the current row and opens the editor of its first text cell.
    void editCurrentRow();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    const ReferenceColumn* columnAt(int column) const;
    const ReferenceColumn* columnFor(const QString& fieldName) const;

    DataSet& m_rows;
    QList<ReferenceColumn> m_columns;
    QList<int> m_fittedWidths; // as the values fit them, in the order of the columns
    Runner m_run;
    DataSetModel* m_model = nullptr;
};

} // namespace ek
