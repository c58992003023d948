#include "search/LookupComboBox.h"

#include "db/DataSet.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace ek {
namespace {

constexpr int kValueRole = Qt::UserRole + 1;

} // namespace

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent)
{
    setInsertPolicy(QComboBox::NoInsert);
    setModel(new QStandardItemModel(this));
    // Every change of the row, by mouse, keys or typing, is the user's choice unless we are filling.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            chooseIndex(index);
    });
}

void LookupComboBox::setLookup(DataSet* dataSet, const QString& valueField, const QStringList& displayFields,
                               const QStringList& listFields)
{
    m_dataSet = dataSet;
    m_valueField = valueField;
    m_displayFields = displayFields;
    m_listFields = listFields;
    if (!m_listFields.isEmpty() && !qobject_cast<QTableView*>(view())) {
        auto* table = new QTableView(this);
        table->verticalHeader()->hide();
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setShowGrid(false);
        table->setWordWrap(false);
        setView(table);
    }
    // A list whose query is not open yet (the articles in use read the whole item table) is filled
    // when it drops down, not while the window is being built.
    if (m_dataSet && m_dataSet->isActive())
        refill();
}

void LookupComboBox::refill()
{
    if (!m_dataSet)
        return;
    if (!m_dataSet->isActive())
        m_dataSet->open();
    const int valueColumn = m_dataSet->fieldIndexOrThrow(m_valueField);
    QList<int> displayColumns;
    for (const QString& f : m_displayFields)
        displayColumns << m_dataSet->fieldIndexOrThrow(f);
    QStringList shownLists;
    QList<int> listColumns;
    for (const QString& f : m_listFields)
        if (m_dataSet->hasField(f)) {
            shownLists << f;
            listColumns << m_dataSet->fieldIndex(f);
        }

    const QString typed = currentText();
    m_filling = true;
    auto* items = static_cast<QStandardItemModel*>(model());
    items->clear();
    items->setColumnCount(1 + int(listColumns.size()));
    items->setHorizontalHeaderLabels(QStringList{QString()} + shownLists);
    const int rows = m_dataSet->recordCount();
    for (int row = 0; row < rows; ++row) {
        QStringList parts;
        for (int c : displayColumns)
            parts << m_dataSet->valueAt(row, c).toString().trimmed();
        QList<QStandardItem*> line;
        auto* first = new QStandardItem(parts.join(QLatin1Char(' ')).trimmed());
        first->setData(m_dataSet->valueAt(row, valueColumn).toString(), kValueRole);
        line << first;
        for (int c : listColumns)
            line << new QStandardItem(m_dataSet->valueAt(row, c).toString().trimmed());
        items->appendRow(line);
    }
    if (auto* table = qobject_cast<QTableView*>(view())) {
        table->setColumnHidden(0, !listColumns.isEmpty());
        table->resizeColumnsToContents();
        table->setMinimumWidth(table->horizontalHeader()->length() + 24);
        // The box sizes its drop-down from the rows of its first column, which a table with list
        // columns hides: without a height of its own the list would open as tall as its header.
        const int shown = qMin(rows, maxVisibleItems());
        table->setMinimumHeight(table->horizontalHeader()->sizeHint().height()
                                + qMax(shown, 1) * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    }
    // The value stays what it was; only its row (and so its text) is looked up again.
    int at = -1;
    if (!m_value.isEmpty())
        at = findData(m_value, kValueRole);
    setCurrentIndex(at);
    if (at < 0 && isEditable())
        setEditText(m_value.isEmpty() ? typed : m_value);
    m_filling = false;
}

void LookupComboBox::setLookupValue(const QString& value)
{
    m_value = value;
    m_filling = true;
    const int at = value.isEmpty() ? -1 : findData(value, kValueRole);
    setCurrentIndex(at);
    if (isEditable())
        setEditText(at >= 0 ? itemText(at) : value);
    m_filling = false;
}

void LookupComboBox::setDisplayText(const QString& text)
{
    m_filling = true;
    if (isEditable()) {
        if (currentText() != text)
            setEditText(text);
    } else {
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    }
    m_filling = false;
    m_value = currentIndex() >= 0 ? currentData(kValueRole).toString() : QString();
}

bool LookupComboBox::selectRowByValue(const QString& value)
{
    const int at = findData(value, kValueRole);
    if (at < 0)
        return false;
    choose(at);
    return true;
}

bool LookupComboBox::selectRowByText(const QString& text, bool exact)
{
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        if (exact ? item.compare(text, Qt::CaseInsensitive) == 0
                  : item.startsWith(text, Qt::CaseInsensitive)) {
            choose(i);
            return true;
        }
    }
    return false;
}

bool LookupComboBox::locateTyped(bool fullLookup)
{
    const QString typed = currentText().trimmed();
    if (typed.isEmpty()) {
        m_filling = true;
        setCurrentIndex(-1);
        m_filling = false;
        m_value.clear();
        Q_EMIT valueChosen();
        return false;
    }
    if (currentIndex() >= 0 && itemText(currentIndex()).compare(typed, Qt::CaseInsensitive) == 0)
        return true;
    const bool found = onLocate ? onLocate(*this, typed, fullLookup) : selectRowByText(typed, fullLookup);
    if (!found)
        setLookupValue(m_value);
    return found;
}

void LookupComboBox::showPopup()
{
    if (beforeDropDown)
        beforeDropDown();
    refill();
    QComboBox::showPopup();
}

void LookupComboBox::hidePopup()
{
    // Qt also hides the popup when the box is disabled, shown or not: only a list that was dropped
    // down closes up (a refill would read a list, such as the articles in use, that scans the items).
    const bool shown = view()->isVisible();
    QComboBox::hidePopup();
    if (!shown)
        return;
    // Qt hands over the row picked in the list only after closing it: the list is filled again once
    // that is done, or the pick would point into a list that is no longer there.
    QTimer::singleShot(0, this, [this] {
        if (view()->isVisible())
            return; // dropped down again meanwhile; it closes up again later
        if (afterCloseUp)
            afterCloseUp();
        refill();
    });
}

void LookupComboBox::choose(int index)
{
    if (currentIndex() == index)
        chooseIndex(index);
    else
        setCurrentIndex(index); // chosen through currentIndexChanged
}

void LookupComboBox::chooseIndex(int index)
{
    m_value = index >= 0 ? itemData(index, kValueRole).toString() : QString();
    if (isEditable() && index >= 0 && currentText() != itemText(index)) {
        m_filling = true;
        setEditText(itemText(index));
        m_filling = false;
    }
    Q_EMIT valueChosen();
}

} // namespace ek
