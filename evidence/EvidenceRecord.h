#pragma once

#include <QString>
#include <QVariant>

namespace ek {

class DataSet;
class EvidenceModule;
class WdMSQuery;

// The record view's rules for one item (qryViewEvp) and its custody entries, persons and analysis
// tasks, without a window: editing under the item's record lock, the values typed into its fields,
// the next exhibit number, saving in one transaction, deleting a person, and a further item made from
// this one. Nothing here asks or shows anything; refusals are raised as Error with a text for the user.
class EvidenceRecord
{
public:
    explicit EvidenceRecord(EvidenceModule& module);

    WdMSQuery& item() const;
    QString evpNo() const;

    // Points the custody entries, persons and analysis tasks at the item and reads them.
    void openDetails();

    // --- editing
    // Takes the item's record lock and re-reads it (WdDbLockError when another workstation holds it;
    // nothing changes then).
    void beginEdit();
    bool isEditing() const;

    // The field's caption as the user sees it ("Description" for DESCRIPT), for messages.
    static QString fieldLabel(const QString& column);
    // A value typed into a field, stored as its column holds it: text upper-cased and refused when
    // longer than the column, numbers read from the text (empty: none), dates inside the range both
    // engines store. Puts the item into editing. Raises Error naming the field.
    void setFieldText(const QString& column, const QString& text);
    void setFieldValue(const QString& column, const QVariant& value);

    // An offense code chosen from the list: the code and its description, and the code's first
    // character as the item's code.
    void chooseOffenseCode(const QString& code, const QString& description);
    // An employee chosen in either officer list: both the call number and the name.
    void chooseOfficer(const QString& callNo, const QString& name);

    // Fills an empty exhibit number with the next number of the item's offense; false when the item
    // has a number already, has no offense number, or the offense has no next number.
    bool fillExhibitNumber();

    // Writes a pending custody entry and the item's changes in one transaction, and gives the item's
    // lock back. An exhibit number filled in here that another workstation stored meanwhile is
    // replaced by the next one; one typed by the user that another item of the offense has is
    // refused. On failure nothing is written and the typed values stay in the rows.
    void save();

    // --- persons
    bool hasPersons() const;
    // A person of the name index (by its number) added to the item as a person of the given type,
    // named from the index: last name[ title], first middle race/sex date of birth. False when the
    // index has no such person.
    bool addPerson(const QString& personType, const QString& mniNo);
    // Deletes the current person and clears the item's owner, seized-from and released-to references
    // that name it, in one transaction. The item must be in editing.
    void deleteCurrentPerson();

    // A further item: saves this one first, then creates a new item, with `sameCase` copying this
    // one's case information, the next exhibit number of its offense and its persons (the item's
    // references pointing at the copies), all in one transaction. The record then shows the new
    // item, whose property number is returned. On failure nothing is created and it stays on this one.
    QString addAnother(bool sameCase);

private:
    // Another item of the offense holding the exhibit number; empty when none.
    QString exhibitHolder() const;
    // The offense's next exhibit number into the item; raises Error when the offense has none.
    void takeNextExhibitNumber();
    void writeItem();

    EvidenceModule& m_module;
    bool m_exhibitFilledHere = false;
};

} // namespace ek
