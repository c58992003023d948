/*
 * Keeps the evidence module's four reference lists (storage locations, COC events, analysis
 * statuses and analysis types). It starts new rows with their defaults, toggles the active and
 * default flags, and posts and deletes rows in transactions. It refuses a post or a delete that
 * would break the data, each refusal being an Error thrown with the message the user sees. The row
 * checks are hung on the lists' beforePost hooks for as long as the object lives. Deletes are
 * refused while rows of other tables use the entry, and the default status is moved under record
 * locks in one statement.
 */
#include "evidence/ReferenceLists.h"

#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"

#include <QSqlQuery>
#include <QStringList>

namespace ek {

const QString ReferenceLists::defaultStatusInactive =
    QStringLiteral("The Default Status cannot be set to Inactive.");

namespace {

// Table and field names are fixed here, and only these are pasted into SQL text; every value goes
// in as a bound parameter.
const QString statusTable = QStringLiteral("CFG_AnalysisStatus");
const QString typeTable = QStringLiteral("CFG_AnalysisType");
const QString keyField = QStringLiteral("UniqueKey");
const QString locNoField = QStringLiteral("LOCNO");
const QString dropOffField = QStringLiteral("DropOffPoint");
const QString eventField = QStringLiteral("EVENT");
const QString descriptionField = QStringLiteral("Description");
const QString includeField = QStringLiteral("Include");
const QString defaultField = QStringLiteral("Default");

// The place columns of a location with the titles users know them by; the first one is required.
struct PlaceColumn
{
    const char* field;
    const char* title;
};
// The parts appear in this order in a location's description, and placeColumns[0] is the one
// checkLocation requires.
const PlaceColumn placeColumns[] = {{"BUILDING", "Building"},
                                    {"ROOM", "Room"},
                                    {"SUBLOC1", "SubLoc1"},
                                    {"SUBLOC2", "SubLoc2"},
                                    {"SUBLOC3", "SubLoc3"}};

bool hasCurrentRow(const DataSet& list)
{
    // False for a closed list as well as for an open one with no current row.
    return list.isActive() && list.currentRow() >= 0;
}

// Text as the lists keep it: without surrounding blanks, and in capitals where users type it so.
QString cleaned(const DataSet& row, const QString& field, bool upperCase)
{
    const QString value = row.text(field).trimmed();
    return upperCase ? value.toUpper() : value;
}

// Writes the cleaned text back, so that what is stored is what was checked.
QString cleanField(DataSet& row, const QString& field, bool upperCase)
{
    const QString value = cleaned(row, field, upperCase);
    // A null field whose cleaned text is empty stays null rather than becoming an empty string;
    // any other value is written back trimmed, and in capitals where asked.
    if (!row.isNull(field) || !value.isEmpty())
        row.setValue(field, value);
    return value;
}

QString keyOf(const DataSet& row)
{
    return row.text(keyField).trimmed();
}

// How many rows of other tables refer to an entry: one count per kind of row.
struct Use
{
    const char* singular;
    const char* plural;
    QString countSql;
};

// "2 items and 1 inventory entry"; empty when nothing uses the entry.
QString usesOf(WdSqlDatabase& db, const QList<Use>& uses, const QVariantMap& values)
{
    QStringList parts;
    for (const Use& use : uses) {
        // Each kind costs one query; a kind with a count of zero adds no part.
        const int count = db.scalar(use.countSql, values).toInt();
        if (count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(
                QLatin1String(count == 1 ? use.singular : use.plural));
    }
    // No part gives an empty string and one part stands alone; with three, as for a location, the
    // result reads "2 items, 1 inventory entry and 3 inventory locations".
    if (parts.size() < 2)
        return parts.join(QString());
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString locationDescription(const DataSet& row)
{
    QStringList parts;
    for (const PlaceColumn& c : placeColumns) {
        const QString part = cleaned(row, QLatin1String(c.field), true);
        if (!part.isEmpty())
            parts << part;
    }
    // Example: BUILDING "bldg a", ROOM " 6 " and no sublocations give "BLDG A/6".
    return parts.join(QLatin1Char('/'));
}

} // namespace

ReferenceLists::ReferenceLists(EvidenceModule& module) : m_module(module)
{
    // The hooks already set are kept before they are replaced, and the destructor puts them back;
    // while this object lives they do not run. The installed lambdas capture this, and the restore
    // takes them off again.
    DataSet* lists[] = {&locations(), &events(), &statuses(), &types()};
    for (int i = 0; i < 4; ++i)
        m_previous[i] = lists[i]->beforePost;
    locations().beforePost = [this](DataSet& row) { checkLocation(row); };
    events().beforePost = [this](DataSet& row) { checkEvent(row); };
    statuses().beforePost = [this](DataSet& row) {
        checkChoice(row, statusTable, QStringLiteral("analysis status"));
    };
    types().beforePost = [this](DataSet& row) {
        checkChoice(row, typeTable, QStringLiteral("analysis type"));
    };
}

ReferenceLists::~ReferenceLists()
{
    DataSet* lists[] = {&locations(), &events(), &statuses(), &types()};
    for (int i = 0; i < 4; ++i)
        lists[i]->beforePost = m_previous[i];
}

WdMSTable& ReferenceLists::locations() const
{
    return m_module.tblEvpLoc();
}

WdMSTable& ReferenceLists::events() const
{
    return m_module.tblEvpEvent();
}

WdMSQuery& ReferenceLists::statuses() const
{
    return m_module.qryEvpAnalysisStatus();
}

WdMSQuery& ReferenceLists::types() const
{
    return m_module.qryEvpAnalysisType();
}

QString ReferenceLists::emptyFieldMessage(const QString& field)
{
    // Example: "Event" gives "Event must not be empty."
    return QStringLiteral("%1 must not be empty.").arg(field);
}

void ReferenceLists::showAll()
{
    statuses().setFilter({});
    types().setFilter({});
    // Lists already open are not reopened; the others are opened.
    for (DataSet* list : {static_cast<DataSet*>(&locations()), static_cast<DataSet*>(&events()),
                          static_cast<DataSet*>(&statuses()), static_cast<DataSet*>(&types())})
        if (!list->isActive())
            list->open();
}

// ---------------------------------------------------------------- new rows

void ReferenceLists::newLocation()
{
    // A row still in edit is posted before a new one is appended.
    post(locations());
    locations().append();
    locations().setValue(dropOffField, 0);
}

void ReferenceLists::newEvent()
{
    post(events());
    events().append();
    // "NEW" is only a starting name: checkEvent refuses it when another event already has that
    // name.
    events().setValue(eventField, QStringLiteral("NEW"));
    events().setValue(QStringLiteral("CUSTODY"), 0);
    events().setValue(QStringLiteral("ARCHIVE"), 0);
}

void ReferenceLists::newStatus()
{
    post(statuses());
    // Checked before append, so the first status of an empty list becomes the default.
    const bool first = statuses().isEmpty();
    statuses().append();
    statuses().setValue(includeField, 1);
    statuses().setValue(defaultField, first ? 1 : 0);
}

void ReferenceLists::newType()
{
    post(types());
    types().append();
    types().setValue(includeField, 1);
}

// ---------------------------------------------------------------- active and default

ReferenceLists::StatusToggle ReferenceLists::toggleStatusActive()
{
    WdMSQuery& list = statuses();
    if (!hasCurrentRow(list))
        return StatusToggle::NoRow;
    // An active default cannot be made inactive; the caller gets DefaultRefused and the row is not
    // edited.
    if (list.boolean(includeField) && list.boolean(defaultField))
        return StatusToggle::DefaultRefused;
    list.edit();
    list.setValue(includeField, list.boolean(includeField) ? 0 : 1);
    // Default is cleared whichever way the flag goes; the refusal above means an active default
    // never reaches here.
    list.setValue(defaultField, 0);
    post(list);
    return StatusToggle::Toggled;
}

bool ReferenceLists::toggleTypeActive()
{
    WdMSQuery& list = types();
    if (!hasCurrentRow(list))
        return false;
    list.edit();
    list.setValue(includeField, list.boolean(includeField) ? 0 : 1);
    post(list);
    return true;
}

bool ReferenceLists::setDefaultStatus()
{
    WdMSQuery& list = statuses();
    // Only an active current row can become the default; false otherwise.
    if (!hasCurrentRow(list) || !list.boolean(includeField))
        return false;
    const QString key = keyOf(list);
    // Posting first stores any pending edit, so the statement below and the refresh see the row as
    // stored.
    post(list);
    WdSqlDatabase& db = *list.connection();
    const QVariantMap keyValue{{QStringLiteral("Key"), key}};
    bool changed = false;
    {
        Transaction transaction(db);
        // The rows whose flag changes are locked like rows in edit, so that no workstation editing one
        // of them writes an old flag back afterwards.
        QStringList changing{key};
        // changing holds the chosen row and every row that is the default now, which are the rows
        // whose Default flag the statement below may change.
        QSqlQuery others =
            db.exec(QStringLiteral(
                        "SELECT UniqueKey FROM CFG_AnalysisStatus WHERE [Default] = 1 AND UniqueKey <> :Key"),
                    keyValue);
        while (others.next())
            changing << others.value(0).toString().trimmed();
        recordlocks::lockRecordsByKeys(db, statusTable, changing);
        try {
            // Decided on the row as it is now: another workstation may have made it inactive meanwhile.
            const QVariant include = db.scalar(
                QStringLiteral("SELECT Include FROM CFG_AnalysisStatus WHERE UniqueKey = :Key"), keyValue);
            // A missing row reads as null and is left alone, as is an inactive one: changed stays
            // false and nothing is committed.
            if (!include.isNull() && include.toInt() != 0) {
                // One statement: the old default is never cleared without the new one being set.
                db.executeNonQuery(QStringLiteral("UPDATE CFG_AnalysisStatus SET [Default] = CASE WHEN "
                                                  "UniqueKey = :Key THEN 1 ELSE 0 END "
                                                  "WHERE [Default] = 1 OR UniqueKey = :Key"),
                                   keyValue);
                // Committed only after the update. Example: with A the default and B chosen, A
                // gets 0 and B gets 1, and rows that are neither stay untouched.
                transaction.commit();
                changed = true;
            }
        } catch (...) {
            // The locks are released on every path: here before a thrown error goes on, and below
            // after the commit or the skipped change.
            recordlocks::unlockRecordsByKeys(db, statusTable, changing);
            throw;
        }
        recordlocks::unlockRecordsByKeys(db, statusTable, changing);
    }
    // Reloaded whether or not anything changed, so the list shows the flags as stored, including
    // changes from other workstations.
    sqlroutines::refreshKeepPosition(list);
    return changed;
}

// ---------------------------------------------------------------- posting and deleting

void ReferenceLists::post(DataSet& list)
{
    // Does nothing for a closed list or one not in edit. Otherwise the row's checks run inside
    // list.post(), and the transaction is committed only when it returns.
    if (!list.isActive() || !list.isEditing())
        return;
    Transaction transaction(*list.connection());
    list.post();
    transaction.commit();
}

void ReferenceLists::postAll()
{
    for (DataSet* list : {static_cast<DataSet*>(&locations()), static_cast<DataSet*>(&events()),
                          static_cast<DataSet*>(&statuses()), static_cast<DataSet*>(&types())})
        post(*list);
}

bool ReferenceLists::deleteCurrent(DataSet& list)
{
    if (!hasCurrentRow(list))
        return false;
    // An inserted row was never stored: cancelling it is the whole delete and needs no use check.
    if (list.state() == DataSetState::Insert) {
        list.cancel();
        return true;
    }
    // Counted on the row as stored, not on an edit that is being thrown away.
    list.cancel();
    // The use counts and the delete share one transaction; a refusal throws before deleteRecord,
    // so nothing is deleted and the commit is never reached.
    Transaction transaction(*list.connection());
    refuseDeleteInUse(list);
    list.deleteRecord();
    transaction.commit();
    return true;
}

void ReferenceLists::refuseDeleteInUse(DataSet& list)
{
    WdSqlDatabase& db = *list.connection();
    // The lists are told apart by identity, since each is a fixed dataset of the module.
    if (&list == &locations()) {
        const qint64 locNo = list.value(locNoField).toLongLong();
        // Items name their location as text; inventories by number.
        const QString uses = usesOf(
            db,
            {{"item", "items", QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE LOCNO = :LocNoText")},
             {"inventory entry", "inventory entries",
              QStringLiteral("SELECT COUNT(*) FROM EvidenceInvItems WHERE ExpectedLocno = :LocNo OR "
                             "FoundLocno = :LocNo")},
             {"inventory location", "inventory locations",
              QStringLiteral("SELECT COUNT(*) FROM EvidenceInvLocations WHERE Locno = :LocNo")}},
            {{QStringLiteral("LocNo"), locNo}, {QStringLiteral("LocNoText"), QString::number(locNo)}});
        if (!uses.isEmpty())
            throw Error(
                QStringLiteral("Location %1 cannot be deleted: it is used by %2.").arg(locNo).arg(uses));
        return;
    }
    if (&list == &events()) {
        // The event is counted by its trimmed name exactly as stored, which is the text custody
        // entries hold.
        const QString name = cleaned(list, eventField, false);
        const QString uses = usesOf(db,
                                    {{"custody entry", "custody entries",
                                      QStringLiteral("SELECT COUNT(*) FROM EVP_COC WHERE EVENT = :Event")}},
                                    {{QStringLiteral("Event"), name}});
        if (!uses.isEmpty())
            throw Error(
                QStringLiteral("The COC event '%1' cannot be deleted: it is used by %2.").arg(name, uses));
        return;
    }
    // Statuses and types are referred to by key and named in the message by their trimmed
    // Description.
    const QVariantMap key{{QStringLiteral("Key"), keyOf(list)}};
    const QString name = cleaned(list, descriptionField, false);
    if (&list == &statuses()) {
        const QString uses =
            usesOf(db,
                   {{"item", "items", QStringLiteral("SELECT COUNT(*) FROM EVP_PRP WHERE ANALYSISID = :Key")},
                    {"analysis task", "analysis tasks",
                     QStringLiteral("SELECT COUNT(*) FROM EvidenceAnalysis WHERE StatusID = :Key")}},
                   key);
        if (!uses.isEmpty())
            throw Error(QStringLiteral("The analysis status '%1' cannot be deleted: it is used by %2.")
                            .arg(name, uses));
        return;
    }
    if (&list == &types()) {
        const QString uses =
            usesOf(db,
                   {{"analysis task", "analysis tasks",
                     QStringLiteral("SELECT COUNT(*) FROM EvidenceAnalysis WHERE TypeID = :Key")}},
                   key);
        if (!uses.isEmpty())
            throw Error(QStringLiteral("The analysis type '%1' cannot be deleted: it is used by %2.")
                            .arg(name, uses));
        return;
    }
    // Any other dataset is refused outright, so deleteCurrent deletes rows only from these four
    // lists.
    throw Error(QStringLiteral("%1 is not a reference list.").arg(list.displayName()));
}

// ---------------------------------------------------------------- checks before a row is written

void ReferenceLists::checkLocation(DataSet& row)
{
    QVariantMap values{{QStringLiteral("Key"), keyOf(row)}};
    QStringList conditions;
    for (const PlaceColumn& c : placeColumns) {
        const QString field = QLatin1String(c.field);
        // Each part is trimmed, upper-cased and written back before the comparison, so the stored
        // row matches what was checked.
        const QString value = cleanField(row, field, true);
        // Only the first part, Building, must be filled; its title gives the message "Building
        // must not be empty."
        if (&c == &placeColumns[0] && value.isEmpty())
            throw Error(emptyFieldMessage(QLatin1String(c.title)));
        // An empty part and a missing one are the same place.
        conditions << QStringLiteral("UPPER(COALESCE(%1, '')) = :%1").arg(field);
        values.insert(field, value);
    }
    // The row's own key is left out, so a location saved unchanged does not match itself. Example:
    // "BLDG A/6" with no sublocations matches a stored row with those two parts and null SubLocs.
    const int same =
        row.connection()
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC WHERE UNIQUEKEY <> :Key AND ") +
                         conditions.join(QStringLiteral(" AND ")),
                     values)
            .toInt();
    if (same > 0)
        throw Error(QStringLiteral("The storage location %1 already exists.").arg(locationDescription(row)));
}

void ReferenceLists::checkEvent(DataSet& row)
{
    WdSqlDatabase& db = *row.connection();
    // Event names are kept trimmed and in capitals and compared exactly as cleaned.
    const QString name = cleanField(row, eventField, true);
    if (name.isEmpty())
        throw Error(emptyFieldMessage(QStringLiteral("Event")));
    const QVariantMap values{{QStringLiteral("Key"), keyOf(row)}, {QStringLiteral("Event"), name}};
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_EVT WHERE UNIQUEKEY <> :Key AND EVENT = :Event"),
                  values)
            .toInt() > 0)
        throw Error(QStringLiteral("The COC event '%1' already exists.").arg(name));
    // Only a stored row being edited can be renamed; a new row stops after the duplicate check.
    if (row.state() != DataSetState::Edit)
        return;
    // Custody entries keep the event's name as text: renaming an event they name would cut them off
    // from its custody and archive effects.
    const QString stored =
        db.scalar(QStringLiteral("SELECT EVENT FROM EVP_EVT WHERE UNIQUEKEY = :Key"), values)
            .toString()
            .trimmed();
    // There is no rename when no name is stored (as when the key finds no row) or when the names
    // differ only in case.
    if (stored.isEmpty() || stored.compare(name, Qt::CaseInsensitive) == 0)
        return;
    // Counted under the stored name, the one the custody entries hold.
    const QString uses = usesOf(db,
                                {{"custody entry", "custody entries",
                                  QStringLiteral("SELECT COUNT(*) FROM EVP_COC WHERE EVENT = :Event")}},
                                {{QStringLiteral("Event"), stored}});
    if (!uses.isEmpty())
        throw Error(
            QStringLiteral("The COC event '%1' cannot be renamed: it is used by %2.").arg(stored, uses));
}

void ReferenceLists::checkChoice(DataSet& row, const QString& table, const QString& what)
{
    // Descriptions keep the case as typed, only trimmed, but duplicates are found regardless of
    // case: "Pending" is refused when "PENDING" exists under another key.
    const QString name = cleanField(row, descriptionField, false);
    if (name.isEmpty())
        throw Error(emptyFieldMessage(QStringLiteral("Description")));
    const int same =
        row.connection()
            ->scalar(
                QStringLiteral(
                    "SELECT COUNT(*) FROM %1 WHERE UniqueKey <> :Key AND UPPER(Description) = :Description")
                    .arg(table),
                {{QStringLiteral("Key"), keyOf(row)}, {QStringLiteral("Description"), name.toUpper()}})
            .toInt();
    if (same > 0)
        throw Error(QStringLiteral("The %1 '%2' already exists.").arg(what, name));
}

// ---------------------------------------------------------------- labels and lookups

void ReferenceLists::refreshLookups()
{
    // The location lookup is refreshed only when it is open.
    WdMSQuery& lookup = m_module.qryEvpLocLookup();
    if (lookup.isActive())
        sqlroutines::refreshKeepPosition(lookup);
}

qint64 ReferenceLists::labelLocNo() const
{
    const WdMSTable& list = locations();
    // -1 when there is no stored location to label: no current row, a row still being inserted, no
    // LOCNO, or a drop-off point.
    if (!hasCurrentRow(list) || list.state() == DataSetState::Insert || list.isNull(locNoField) ||
        list.boolean(dropOffField))
        return -1;
    return list.value(locNoField).toLongLong();
}

} // namespace ek
