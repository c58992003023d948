/*
 * Builds the triggers that write each change of the audited tables into AuditTrail, on SQLite or
 * PostgreSQL, and writes trail rows directly for SQLite statements whose triggers are quietened.
 * The fixed list from auditedTables() drives everything: makeAuditTrail() first makes AuditTrail
 * append-only, then has makeAuditTriggers() rebuild each table's triggers from the columns the
 * table has at that moment. SQLite gets one row-level trigger per event, which reads who made the
 * change from EK_AUDIT_IDENTITY and stays silent while the connection's quiet flag is set.
 * PostgreSQL gets one statement-level function per table, which reads transition tables and
 * session settings. While a QuietAuditTriggers is alive, writeTrailOfInserted() and
 * writeTrailOfUpdated() write rows shaped the same way as the triggers' rows.
 */
#include "db/AuditTrail.h"

#include "db/AuditIdentity.h"
#include "db/CatalogueRows.h"
#include "db/CustodySeals.h"
#include "db/Error.h"
#include "db/RowReader.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace ek::schema {

namespace {

// It is pasted unescaped into single-quoted SQL literals for both engines, so it must stay free of
// single quotes.
const QString refusal = QStringLiteral("The audit trail is kept as it was written: its rows cannot be changed or deleted.");

// Each entry gives the database, the table, the item-number column, and the columns recorded only
// as "changed". An empty item column makes the trail's ItemNo NULL, as for the configuration
// tables. USERS lists EncryptedPassword, so a password change is recorded without its values.
QVector<AuditedTable> describeAuditedTables()
{
    const QString evidence = QStringLiteral("Evidence");
    const QString evpNo = QStringLiteral("EVPNO");
    return {
        {evidence, QStringLiteral("EVP_PRP"), evpNo, {custodyseals::headColumn()}},
        {evidence, QStringLiteral("EVP_PER"), evpNo, {}},
        {evidence, QStringLiteral("EVP_COC"), evpNo, {custodyseals::linkColumn()}},
        {evidence, QStringLiteral("EvidenceAnalysis"), QStringLiteral("EvpNo"), {}},
        {evidence, QStringLiteral("Evp_Img"), evpNo, {}},
        // What the configuration window edits.
        {evidence, QStringLiteral("EVP_LOC"), {}, {}},
        {evidence, QStringLiteral("EVP_EVT"), {}, {}},
        {evidence, QStringLiteral("CFG_AnalysisStatus"), {}, {}},
        {evidence, QStringLiteral("CFG_AnalysisType"), {}, {}},
        {QStringLiteral("EmpMast"), QStringLiteral("USERS"), {}, {QStringLiteral("EncryptedPassword")}},
        {QStringLiteral("UserAccess"), QStringLiteral("ACCESSv4"), {}, {}},
        {QStringLiteral("UserAccess"), QStringLiteral("UAMODULES"), {}, {}},
    };
}

// The trail keys every row by a single column, so a table the schema lacks, or one whose key has
// zero or several columns, throws rather than producing triggers.
const TableDef& describedTable(const AuditedTable& audited)
{
    const TableDef* table = findTable(audited.database, audited.table);
    if (!table || table->primaryKey.size() != 1)
        throw Error(QStringLiteral("The schema describes no table %1..%2 with a key of one column.").arg(audited.database, audited.table));
    return *table;
}

// Matches case-insensitively through findAuditedTable() and throws for tables off the list, so the
// public functions below never build triggers for an unaudited table.
const AuditedTable& audited(const QString& database, const QString& table)
{
    const AuditedTable* found = findAuditedTable(database, table);
    if (!found)
        throw Error(QStringLiteral("%1..%2 is not an audited table.").arg(database, table));
    return *found;
}

// How each column of the table is written into the trail.
enum class Shown { Value, AsChanged, Never };

// A column matched by name that is neither generated nor an Image does not return here; it falls
// through to the valueless check. A column the schema does not describe also falls through, so it
// is shown by value unless it is listed as valueless.
Shown shownAs(const AuditedTable& audited, const TableDef& table, const QString& column)
{
    for (const ColumnDef& c : table.columns) {
        // Names are compared without case because the catalogue spelling can differ from the
        // schema's, as with PostgreSQL's lower-case names.
        if (c.name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        // The engine keeps it from the other columns, whose changes say it all.
        if (!c.generatedAs.isEmpty())
            return Shown::Never;
        if (c.type == ColumnType::Image)
            return Shown::AsChanged;
    }
    const bool valueless = std::any_of(audited.valuelessColumns.cbegin(), audited.valuelessColumns.cend(),
                                    [&](const QString& s) { return s.compare(column, Qt::CaseInsensitive) == 0; });
    return valueless ? Shown::AsChanged : Shown::Value;
}

// For example, ("EVP_PRP", "insert") gives ek_audit_evp_prp_insert. With no action it gives
// ek_audit_evp_prp, which names the PostgreSQL trigger function.
QString triggerName(const QString& table, const QString& action = {})
{
    return QStringLiteral("ek_audit_") + table.toLower() + (action.isEmpty() ? QString() : QLatin1Char('_') + action);
}

// The column names a catalogue statement lists for a table, in the table's order. The table must exist:
// triggers of a table that is not there cannot be made.
QStringList catalogueColumns(WdSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& tableName)
{
    const QStringList columns = catalogueColumn(db, sql, values);
    // An empty list is taken to mean the table does not exist, since an existing table has at
    // least one column.
    if (columns.isEmpty())
        throw DbError(QStringLiteral("The table %1 is missing: its audit triggers cannot be made.").arg(tableName));
    return columns;
}

// The table's columns as the table has them now, of which the engine stores a value.
QStringList sqliteColumns(WdSqlDatabase& db, const QString& qualifier, const QString& table)
{
    return catalogueColumns(db, QStringLiteral("SELECT name FROM pragma_table_info(?, ?) ORDER BY cid"), {table, qualifier},
                            qualifier + QLatin1Char('.') + table);
}

// The JSON object of the changed fields that one SQLite trigger writes: a piece per column, empty
// when the column is unchanged, the leading comma cut.
QString sqliteChanges(const AuditedTable& audited, const TableDef& described, const QStringList& columns, QChar action,
                      const QString& oldRow = QStringLiteral("OLD."), const QString& newRow = QStringLiteral("NEW."))
{
    // Each piece begins with a comma, and substr(..., 2) cuts the first character of the joined
    // text. For an update of Descr alone, the text ',"DESCR":["a","b"]' becomes
    // {"DESCR":["a","b"]}. When nothing changed, substr('', 2) is empty and the result is {}.
    QStringList pieces;
    for (const QString& column : columns) {
        const Shown shown = shownAs(audited, described, column);
        if (shown == Shown::Never)
            continue;
        const QString quoted = sqltext::quotedIdentifier(column);
        const QString oldValue = oldRow + quoted;
        const QString newValue = newRow + quoted;
        // SQLite's IS NOT treats NULL as a value, so a change from NULL to 5 counts and a change
        // from NULL to NULL does not. On insert and delete, only non-null columns are written.
        const QString changed = action == QLatin1Char('I')   ? newValue + QStringLiteral(" IS NOT NULL")
                                : action == QLatin1Char('D') ? oldValue + QStringLiteral(" IS NOT NULL")
                                                             : oldValue + QStringLiteral(" IS NOT ") + newValue;
        const QString values = action == QLatin1Char('I')   ? QStringLiteral("NULL, ") + newValue
                               : action == QLatin1Char('D') ? oldValue + QStringLiteral(", NULL")
                                                            : oldValue + QStringLiteral(", ") + newValue;
        // The literal opens here and is closed either by "changed"' or by ' || json_array(...).
        // The column name goes into the JSON key upper-cased and unescaped.
        const QString key = QStringLiteral("',\"%1\":").arg(column.toUpper());
        const QString written = shown == Shown::AsChanged ? key + QStringLiteral("\"changed\"'")
                                                          : key + QStringLiteral("' || json_array(") + values + QLatin1Char(')');
        pieces << QStringLiteral("CASE WHEN %1 THEN %2 ELSE '' END").arg(changed, written);
    }
    // With no pieces, substr('', 2) still gives an empty string, so the object is written as {}.
    return QStringLiteral("'{' || substr(%1, 2) || '}'").arg(pieces.isEmpty() ? QStringLiteral("''") : pieces.join(QStringLiteral(" || ")));
}

// What every trail row of a SQLite connection is made of: its columns, and who changed the row when.
QString sqliteTrailInsert(const QString& trailTable)
{
    // This names nine columns: sqliteWho fills the first four, and each caller supplies the other
    // five.
    return QStringLiteral("INSERT INTO ") + trailTable
           + QStringLiteral(" (ChangedAt, LoginName, PersonnelNo, Workstation, TableName, RowKey, ItemNo, Action, Changes)");
}

// The time is in UTC, with %f giving seconds and milliseconds, in the same form as the PostgreSQL
// v_at. On a connection where registerSqliteAuditIdentity() was not called, EK_AUDIT_IDENTITY does
// not exist, so an audited change fails instead of being recorded without a name.
const QString sqliteWho =
    QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), EK_AUDIT_IDENTITY(0), EK_AUDIT_IDENTITY(1), EK_AUDIT_IDENTITY(2)");

// The columns come from the live table, so the triggers must be rebuilt whenever the table's
// columns change. Otherwise a new column is never compared or written.
QStringList sqliteTriggers(WdSqlDatabase& db, const AuditedTable& audited, const QString& qualifier)
{
    const TableDef& described = describedTable(audited);
    const QStringList columns = sqliteColumns(db, qualifier, audited.table);
    const QString table = sqltext::quotedIdentifier(audited.table);
    const QString key = sqltext::quotedIdentifier(described.primaryKey.first());
    const QString item = audited.itemColumn.isEmpty() ? QString() : sqltext::quotedIdentifier(audited.itemColumn);
    QStringList anyChange;
    for (const QString& column : columns)
        if (shownAs(audited, described, column) != Shown::Never)
            anyChange << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(sqltext::quotedIdentifier(column));

    QStringList statements;
    // This makes three triggers per table, named for example ek_audit_evp_prp_update. The insert
    // trigger reads NEW and the delete trigger reads OLD. Each inserts into AuditTrail
    // unqualified, because SQLite resolves the table names in a trigger body in the trigger's own
    // database.
    for (const QChar action : {QLatin1Char('I'), QLatin1Char('U'), QLatin1Char('D')}) {
        const QString row = action == QLatin1Char('D') ? QStringLiteral("OLD.") : QStringLiteral("NEW.");
        const QString event = action == QLatin1Char('I')   ? QStringLiteral("INSERT")
                              : action == QLatin1Char('D') ? QStringLiteral("DELETE")
                                                           : QStringLiteral("UPDATE");
        // An update that changes nothing is no change to record; nor is a statement whose trail the
        // program writes itself (QuietAuditTriggers).
        QString when = QStringLiteral(" WHEN EK_AUDIT_IDENTITY(3) = 0");
        // When every column is generated, anyChange is empty and an update trigger is gated only
        // by the quiet flag.
        if (action == QLatin1Char('U') && !anyChange.isEmpty())
            when += QStringLiteral(" AND (") + anyChange.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        statements << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 FOR EACH ROW%4 BEGIN ")
                              .arg(SqlDialect::qualifiedName(qualifier, triggerName(audited.table, event.toLower())), event, table, when)
                          + sqliteTrailInsert(QStringLiteral("AuditTrail")) + QStringLiteral(" VALUES (") + sqliteWho
                          + QStringLiteral(", '%1', CAST(%2 AS TEXT), %3, '%4', ")
                                .arg(audited.table, row + key,
                                     item.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("UPPER(") + row + item + QLatin1Char(')'),
                                     QString(action))
                          + sqliteChanges(audited, described, columns, action) + QStringLiteral("); END");
    }
    return statements;
}

// IF EXISTS lets this run on a table that never had triggers, which is how makeAuditTriggers()
// starts every SQLite rebuild.
QStringList sqliteDrops(const AuditedTable& audited, const QString& qualifier)
{
    QStringList statements;
    for (const char* event : {"insert", "update", "delete"})
        statements << QStringLiteral("DROP TRIGGER IF EXISTS ")
                          + SqlDialect::qualifiedName(qualifier, triggerName(audited.table, QLatin1String(event)));
    return statements;
}

// IF NOT EXISTS keeps existing guards when makeAuditTrail() runs again. RAISE(ABORT) undoes the
// statement that tried to update or delete trail rows.
QStringList sqliteGuards(const QString& qualifier)
{
    QStringList statements;
    for (const char* event : {"UPDATE", "DELETE"})
        statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 BEFORE %2 ON AuditTrail BEGIN SELECT RAISE(ABORT, '%3'); END")
                          .arg(SqlDialect::qualifiedName(qualifier, QStringLiteral("ek_audittrail_no_") + QString::fromLatin1(event).toLower()),
                               QLatin1String(event), refusal);
    return statements;
}

// A single refusing function serves both guard triggers. CREATE OR REPLACE lets it be made again
// on each run.
QStringList postgresFunctions(const QString& schema)
{
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1.ek_audit_refuse() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                           "BEGIN\n"
                           "  RAISE EXCEPTION '%2';\n"
                           "END\n"
                           "$body$")
                .arg(schema, refusal)};
}

// Each trigger is dropped before it is created, so these statements can run again. TRUNCATE does
// not fire row triggers, so it needs its own statement-level guard.
QStringList postgresGuards(const QString& schema)
{
    const QString trail = schema + QStringLiteral(".audittrail");
    return {QStringLiteral("DROP TRIGGER IF EXISTS ek_audittrail_append_only ON ") + trail,
            QStringLiteral("CREATE TRIGGER ek_audittrail_append_only BEFORE UPDATE OR DELETE ON %1 FOR EACH ROW "
                           "EXECUTE FUNCTION %2.ek_audit_refuse()")
                .arg(trail, schema),
            QStringLiteral("DROP TRIGGER IF EXISTS ek_audittrail_no_truncate ON ") + trail,
            QStringLiteral("CREATE TRIGGER ek_audittrail_no_truncate BEFORE TRUNCATE ON %1 FOR EACH STATEMENT "
                           "EXECUTE FUNCTION %2.ek_audit_refuse()")
                .arg(trail, schema)};
}

// The server catalogue holds the table lower-cased, the same form postgresColumns() looks up.
QString postgresTable(const QString& schema, const AuditedTable& audited)
{
    return schema + QLatin1Char('.') + audited.table.toLower();
}

QStringList postgresDrops(const QString& schema, const AuditedTable& audited)
{
    QStringList statements;
    for (const char* event : {"insert", "update", "delete"})
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                          .arg(triggerName(audited.table, QLatin1String(event)), postgresTable(schema, audited));
    return statements;
}

// The table's columns as the table has them now, of which the engine stores what is written.
QStringList postgresColumns(WdSqlDatabase& db, const QString& schema, const QString& table)
{
    // is_generated = 'NEVER' leaves out generated columns, so they are never compared or written.
    return catalogueColumns(db,
                            QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = ? "
                                           "AND table_name = ? AND is_generated = 'NEVER' ORDER BY ordinal_position"),
                            {schema, table.toLower()}, schema + QLatin1Char('.') + table);
}

// The changed fields of one row of a statement, o the old row and n the new one, as JSON text built
// as text: an object built with the engine's JSON functions holds every column, changed or not, and
// cost the bulk custody entry more than its writes. concat_ws leaves out the unchanged fields, whose
// pieces are null; one call takes at most 100 arguments, so long rows are joined in parts.
QString postgresChanges(const AuditedTable& audited, const TableDef& described, const QStringList& columns, QChar action)
{
    // Ninety fields plus the separator keep each call under the 100-argument limit. For example,
    // 200 fields become calls of 90, 90 and 20.
    constexpr int fieldsPerCall = 90;
    QStringList fields;
    for (const QString& column : columns) {
        const Shown shown = shownAs(audited, described, column);
        if (shown == Shown::Never)
            continue;
        const QString quoted = sqltext::quotedIdentifier(column);
        // On insert the old side is the literal NULL and on delete the new side is, so the values
        // array reads [null, new] or [old, null], as SQLite writes them.
        const QString oldValue = action == QLatin1Char('I') ? QStringLiteral("NULL") : QStringLiteral("o.") + quoted;
        const QString newValue = action == QLatin1Char('D') ? QStringLiteral("NULL") : QStringLiteral("n.") + quoted;
        const QString changed = action == QLatin1Char('I')   ? newValue + QStringLiteral(" IS NOT NULL")
                                : action == QLatin1Char('D') ? oldValue + QStringLiteral(" IS NOT NULL")
                                                             : oldValue + QStringLiteral(" IS DISTINCT FROM ") + newValue;
        // There is no leading comma here, because concat_ws puts the separator between the fields
        // that are not null.
        const QString key = QStringLiteral("'\"%1\":").arg(column.toUpper());
        const QString written = shown == Shown::AsChanged
                                    ? key + QStringLiteral("\"changed\"'")
                                    : key + QStringLiteral("' || json_build_array(%1, %2)::text").arg(oldValue, newValue);
        // A CASE with no ELSE gives NULL for an unchanged column, which concat_ws skips.
        fields << QStringLiteral("CASE WHEN %1 THEN %2 END").arg(changed, written);
    }
    if (fields.isEmpty())
        return QStringLiteral("'{}'");
    QStringList calls;
    for (qsizetype i = 0; i < fields.size(); i += fieldsPerCall)
        calls << QStringLiteral("concat_ws(',', ") + fields.mid(i, fieldsPerCall).join(QStringLiteral(", ")) + QLatin1Char(')');
    // concat_ws returns an empty string, not NULL, when all its fields are NULL. NULLIF turns an
    // all-unchanged part back into NULL so that the outer concat_ws does not write a stray comma.
    if (calls.size() > 1) {
        for (QString& call : calls)
            call = QStringLiteral("NULLIF(") + call + QStringLiteral(", '')");
        calls = QStringList{QStringLiteral("concat_ws(',', ") + calls.join(QStringLiteral(", ")) + QLatin1Char(')')};
    }
    return QStringLiteral("'{' || ") + calls.first() + QStringLiteral(" || '}'");
}

// One function per audited table, run once per statement over the rows the statement changed (the
// trigger's transition tables), so that a statement over many rows writes their trail in one insert;
// the columns are compared one by one, as they stand in the table. It writes into the trail of the
// table's own schema, whatever the search path of the connection. An update's old and new rows are
// paired by their key; a row whose key changed is recorded as two changes, one with the old values
// and one with the new.
QStringList postgresTriggers(WdSqlDatabase& db, const QString& schema, const AuditedTable& audited)
{
    const TableDef& described = describedTable(audited);
    const QStringList columns = postgresColumns(db, schema, audited.table);
    const QString key = sqltext::quotedIdentifier(described.primaryKey.first().toLower());
    const QString item = sqltext::quotedIdentifier(audited.itemColumn.toLower());
    const QString function = schema + QLatin1Char('.') + triggerName(audited.table);
    // Builds one INSERT ... SELECT over a transition table, so all of a statement's rows reach the
    // trail in one insert. The table name is written as a literal in its listed case, and the item
    // number is upper-cased, as on SQLite.
    const auto insertFrom = [&](QChar action, const QString& rows, const QString& keyOf, const QString& itemOf, const QString& where) {
        return QStringLiteral("    INSERT INTO %1.audittrail (changedat, loginname, personnelno, workstation, serveruser, tablename, "
                              "rowkey, itemno, action, changes)\n"
                              "    SELECT v_at, v_login, v_perno, v_workstation, v_server_user, %2, CAST(%3 AS text), %4, '%5', %6\n"
                              "      FROM %7%8;\n")
            .arg(schema, sqltext::quoted(audited.table), keyOf,
                 audited.itemColumn.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("upper(%1)").arg(itemOf), QString(action),
                 postgresChanges(audited, described, columns, action), rows, where);
    };
    QStringList anyChange;
    for (const QString& column : columns)
        if (shownAs(audited, described, column) != Shown::Never)
            anyChange << QStringLiteral("o.%1 IS DISTINCT FROM n.%1").arg(sqltext::quotedIdentifier(column));
    // For an update, a row whose key changed appears twice in the full join: once with only o,
    // written as [old, null], and once with only n, written as [null, new]. COALESCE picks
    // whichever side's key exists. When no column is compared, the condition WHERE false records
    // no updates.
    const QString body =
        QStringLiteral("  IF TG_OP = 'INSERT' THEN\n")
        + insertFrom(QLatin1Char('I'), QStringLiteral("new_rows n"), QStringLiteral("n.") + key, QStringLiteral("n.") + item, {})
        + QStringLiteral("  ELSIF TG_OP = 'UPDATE' THEN\n")
        + insertFrom(QLatin1Char('U'), QStringLiteral("old_rows o FULL JOIN new_rows n ON o.%1 = n.%1").arg(key),
                     QStringLiteral("COALESCE(n.%1, o.%1)").arg(key), QStringLiteral("COALESCE(n.%1, o.%1)").arg(item),
                     QStringLiteral(" WHERE ") + (anyChange.isEmpty() ? QStringLiteral("false") : anyChange.join(QStringLiteral(" OR "))))
        + QStringLiteral("  ELSE\n")
        + insertFrom(QLatin1Char('D'), QStringLiteral("old_rows o"), QStringLiteral("o.") + key, QStringLiteral("o.") + item, {})
        + QStringLiteral("  END IF;\n");
    // Starting with the drops lets a rebuild replace the triggers, while CREATE OR REPLACE updates
    // the function in place.
    QStringList statements = postgresDrops(schema, audited);
    // Who and when are the same for every row of the statement: read once, not once per row.
    statements << QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$\nDECLARE\n"
                                 "  v_at text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"');\n"
                                 "  v_login text := COALESCE(current_setting('ek.login', true), '');\n"
                                 "  v_perno text := COALESCE(current_setting('ek.perno', true), '');\n"
                                 "  v_workstation text := COALESCE(current_setting('ek.workstation', true), '');\n"
                                 "  v_server_user text := session_user;\n"
                                 "BEGIN\n%2  RETURN NULL;\nEND\n$body$")
                      .arg(function, body);
    // A trigger with transition tables serves one kind of statement.
    const QStringList events{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    // This list is matched to events by index: an insert has only new rows, a delete only old
    // rows, and an update both.
    const QStringList transitions{QStringLiteral("NEW TABLE AS new_rows"), QStringLiteral("OLD TABLE AS old_rows NEW TABLE AS new_rows"),
                                  QStringLiteral("OLD TABLE AS old_rows")};
    for (int i = 0; i < events.size(); ++i)
        statements << QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3 REFERENCING %4 FOR EACH STATEMENT EXECUTE FUNCTION %5()")
                          .arg(triggerName(audited.table, events[i].toLower()), events[i], postgresTable(schema, audited),
                               transitions[i], function);
    return statements;
}

} // namespace

const QVector<AuditedTable>& auditedTables()
{
    // The list is built once and never changes, so the pointers that findAuditedTable() returns
    // stay valid for the whole run of the program.
    static const QVector<AuditedTable> tables = describeAuditedTables();
    return tables;
}

const QStringList& auditedDatabases()
{
    // Lists each database once, in order of first appearance: Evidence, EmpMast, UserAccess.
    static const QStringList databases = [] {
        QStringList names;
        for (const AuditedTable& t : auditedTables())
            if (!names.contains(t.database))
                names << t.database;
        return names;
    }();
    return databases;
}

// Returns nullptr when the table is not on the list. Case is ignored for both the database and the
// table.
const AuditedTable* findAuditedTable(const QString& database, const QString& table)
{
    for (const AuditedTable& t : auditedTables())
        if (t.database.compare(database, Qt::CaseInsensitive) == 0 && t.table.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

void makeAuditTrail(WdSqlDatabase& db, const QString& suiteDatabase)
{
    // A database with no audited tables gets no trail guards and no triggers, and is not opened.
    if (!auditedDatabases().contains(suiteDatabase, Qt::CaseInsensitive))
        return;
    db.ensureOpen();
    const QString qualifier = db.dialect().databaseQualifier(suiteDatabase);
    Transaction transaction(db);
    if (db.engine() == Engine::SQLite) {
        execute(db, sqliteGuards(qualifier));
    } else {
        // The refusing function must exist before the guard triggers that call it are created,
        // hence this order.
        execute(db, postgresFunctions(qualifier));
        execute(db, postgresGuards(qualifier));
    }
    for (const AuditedTable& t : auditedTables())
        if (t.database.compare(suiteDatabase, Qt::CaseInsensitive) == 0)
            makeAuditTriggers(db, t.database, t.table);
    transaction.commit();
}

void makeAuditTriggers(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table)
{
    // Throws before anything runs for a table that is not audited.
    const AuditedTable& t = audited(suiteDatabase, table);
    db.ensureOpen();
    const QString qualifier = db.dialect().databaseQualifier(t.database);
    Transaction transaction(db);
    if (db.engine() == Engine::SQLite) {
        // SQLite has no CREATE OR REPLACE TRIGGER, so the old triggers are dropped before the new
        // ones are created from the current columns. postgresTriggers() does its own drops.
        execute(db, sqliteDrops(t, qualifier));
        execute(db, sqliteTriggers(db, t, qualifier));
    } else {
        execute(db, postgresTriggers(db, qualifier, t));
    }
    transaction.commit();
}

// Only SQLite connections are quietened; on other engines this does nothing. setSqliteAuditQuiet()
// throws for a connection that never registered the audit identity. The previous state is kept so
// that nested instances unwind correctly.
QuietAuditTriggers::QuietAuditTriggers(WdSqlDatabase& db)
{
    if (db.engine() != Engine::SQLite)
        return;
    db.ensureOpen();
    m_connection = sqliteHandle(db.handle());
    m_wasQuiet = setSqliteAuditQuiet(m_connection, true);
}

// Restores the earlier state rather than clearing the flag, so an inner instance leaves an outer
// one's quiet in force.
QuietAuditTriggers::~QuietAuditTriggers()
{
    if (!m_connection)
        return;
    // A connection closed meanwhile took its flag with it.
    try {
        setSqliteAuditQuiet(m_connection, m_wasQuiet);
    } catch (const DbError&) {
    }
}

namespace {

// A stored value as the engine's JSON functions write it: null for NULL, of whatever type.
QJsonValue jsonValue(const QVariant& value)
{
    // A null QVariant of any type becomes JSON null, matching what json_array writes for a NULL
    // column.
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(value);
}

void runOnSqlite(WdSqlDatabase& db, const QString& sql, const QVariant& rows)
{
    // On PostgreSQL, writing these rows would record changes that the triggers there already
    // recorded.
    if (db.engine() != Engine::SQLite)
        throw Error(QStringLiteral("Only the audit triggers of SQLite are quietened: the server's record every statement."));
    QSqlQuery q(db.handle());
    if (!q.prepare(sql))
        throw DbError(q.lastError().text().trimmed(), sql);
    q.addBindValue(rows);
    if (!q.exec())
        throw DbError(q.lastError().text().trimmed(), sql);
}

} // namespace

// Meant for rows inserted while the triggers are quiet: it reads those rows back by their key
// values, so it must run before they change. The keys are bound as one text list that json_each
// expands, so a key list of {"A1", "A2"} writes two rows with action I. An empty list writes
// nothing and leaves the connection untouched.
void writeTrailOfInserted(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table, const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    const AuditedTable& t = audited(suiteDatabase, table);
    const TableDef& described = describedTable(t);
    db.ensureOpen();
    const QString qualifier = db.dialect().databaseQualifier(t.database);
    const QStringList columns = sqliteColumns(db, qualifier, t.table);
    const QString key = QStringLiteral("N.") + sqltext::quotedIdentifier(described.primaryKey.first());
    const QString item =
        t.itemColumn.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("UPPER(N.") + sqltext::quotedIdentifier(t.itemColumn) + QLatin1Char(')');
    // The trail name is qualified here because this is a plain statement, not a trigger body. The
    // empty old-row prefix is never used for an insert.
    const QString sql = sqliteTrailInsert(SqlDialect::qualifiedName(qualifier, QStringLiteral("AuditTrail"))) + QStringLiteral(" SELECT ")
                        + sqliteWho + QStringLiteral(", '%1', CAST(%2 AS TEXT), %3, 'I', ").arg(t.table, key, item)
                        + sqliteChanges(t, described, columns, QLatin1Char('I'), QString(), QStringLiteral("N."))
                        + QStringLiteral(" FROM %1 N WHERE %2 IN (SELECT value FROM json_each(?))")
                              .arg(SqlDialect::qualifiedName(qualifier, sqltext::quotedIdentifier(t.table)), key);
    runOnSqlite(db, sql, db.dialect().textList(keys));
}

// The caller supplies each row's values before and after. Generated columns and unchanged values
// are dropped, and a row left with no changes writes nothing.
void writeTrailOfUpdated(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table, const QVector<AuditedUpdate>& rows)
{
    if (rows.isEmpty())
        return;
    const AuditedTable& t = audited(suiteDatabase, table);
    const TableDef& described = describedTable(t);
    // Each row as [key, item, changes], its changes as the triggers write them.
    QJsonArray list;
    for (const AuditedUpdate& row : rows) {
        QJsonObject changes;
        for (const AuditedChange& c : row.changes) {
            const Shown shown = shownAs(t, described, c.column);
            if (shown == Shown::Never || c.before == c.after)
                continue;
            // For example, Status going from 1 to 2 on key E1, item a-1, becomes
            // ["E1","a-1","{\"STATUS\":[1,2]}"]. That gives a trail row with RowKey E1, ItemNo A-1
            // and those changes. QJsonObject keeps its keys sorted, so the fields may come in a
            // different order than the triggers write them.
            changes.insert(c.column.toUpper(), shown == Shown::AsChanged
                                                   ? QJsonValue(QStringLiteral("changed"))
                                                   : QJsonValue(QJsonArray{jsonValue(c.before), jsonValue(c.after)}));
        }
        if (!changes.isEmpty())
            list.append(QJsonArray{row.key, row.itemNo, QString::fromUtf8(QJsonDocument(changes).toJson(QJsonDocument::Compact))});
    }
    // When no row has a change left, the database is not opened at all.
    if (list.isEmpty())
        return;
    db.ensureOpen();
    const QString qualifier = db.dialect().databaseQualifier(t.database);
    // The item's number upper-cased by the engine, as the triggers do.
    const QString sql = sqliteTrailInsert(SqlDialect::qualifiedName(qualifier, QStringLiteral("AuditTrail"))) + QStringLiteral(" SELECT ")
                        + sqliteWho
                        + QStringLiteral(", '%1', json_extract(value, '$[0]'), %2, 'U', json_extract(value, '$[2]') FROM json_each(?)")
                              .arg(t.table, t.itemColumn.isEmpty() ? QStringLiteral("NULL")
                                                                   : QStringLiteral("UPPER(json_extract(value, '$[1]'))"));
    runOnSqlite(db, sql, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

// Removes only the table's triggers, and does so outside any transaction. The trail rows, the
// guards and the PostgreSQL function all stay.
void dropAuditTriggers(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table)
{
    const AuditedTable& t = audited(suiteDatabase, table);
    db.ensureOpen();
    const QString qualifier = db.dialect().databaseQualifier(t.database);
    execute(db, db.engine() == Engine::SQLite ? sqliteDrops(t, qualifier) : postgresDrops(qualifier, t));
}

} // namespace ek::schema
