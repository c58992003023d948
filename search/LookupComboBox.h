#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>

namespace ek {

class DataSet;

// A pick list over a dataset. Each row shows one text (its display fields joined by blanks), the
// drop-down may show further columns, and the box keeps the key value of the chosen row apart from
// its text, so that a value whose row is not listed (a filtered list, a removed entry) is kept.
class LookupComboBox : public QComboBox
{
    Q_OBJECT
  public:
    explicit LookupComboBox(QWidget* parent = nullptr);

    // `listFields` are the drop-down's columns (fields the dataset lacks are left out); none shows
    // the text alone. The items are read from the dataset's visible rows now (when its query is open)
    // and on every drop-down.
    void setLookup(DataSet* dataSet, const QString& valueField, const QStringList& displayFields,
                   const QStringList& listFields = {});
    DataSet* lookupTable() const { return m_dataSet; }
    QString valueField() const { return m_valueField; }

    // The chosen row's key value ("" when none).
    QString lookupValue() const { return m_value; }
    // Shows the row holding `value`; a value without a listed row is kept and shown as it is.
    void setLookupValue(const QString& value);
    // The text the box shows (for editable boxes, what was typed).
    QString displayText() const { return currentText(); }
    void setDisplayText(const QString& text);

    // Reads the items again from the dataset (opened when it is closed).
    void refill();
    // Chooses the first row whose key value equals `value`; false when there is none.
    bool selectRowByValue(const QString& value);
    // Chooses the first row whose text equals `text` (exact) or starts with it, ignoring case.
    bool selectRowByText(const QString& text, bool exact);

    // The list's own search for text typed into an editable box: true when a row was found. The
    // default looks for the typed text as the start of a row's text (the whole text when `fullLookup`).
    std::function<bool(LookupComboBox& box, const QString& typed, bool fullLookup)> onLocate;
    // Runs the search for the typed text; without a match the box shows its value again.
    bool locateTyped(bool fullLookup = false);

    std::function<void()> beforeDropDown;
    std::function<void()> afterCloseUp;

    void showPopup() override;
    void hidePopup() override;

  Q_SIGNALS:
    // The user chose a row from the list or by typing.
    void valueChosen();

  private:
    void choose(int index);
    void chooseIndex(int index);

    DataSet* m_dataSet = nullptr;
    QString m_valueField;
    QStringList m_displayFields;
    QStringList m_listFields;
    QString m_value;
    bool m_filling = false;
};

} // namespace ek
