/*
 * Builds the changes that upgrade steps are made of and runs those steps over the suite's
 * databases. Each SchemaChange factory captures database, table, index or column names and pairs
 * an optional obstacle check with a make action; both look the names up in the schema description
 * and write statements through the connection's dialect. upgradeSuite reads every database's
 * version and refuses a suite newer than the program. Then, for each step some database still
 * needs, it opens a transaction, takes the dialect's exclusive work lock, reads the versions
 * again, and gathers the obstacles of every change over every target before any change is made.
 * Only then does it make the changes, record the step's version in each target and commit.
 */
#include "db/SchemaUpgrade.h"

#include "db/AuditTrail.h"
#include "db/CustodySeals.h"
#include "db/Schema.h"
#include "db/SqlDialect.h"
#include "db/WdSqlDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <vector>

namespace ek::schema {

namespace {

// Two upgrades of one suite at once would both find the same steps to make.
constexpr qint64 upgradeWorkKey = 0x454b5f5550475244; // "EK_UPGRD"

// The shared groups of rows that one unique index refuses, listed in a refusal at most.
constexpr int conflictsListed = 20;

// A name the description lacks raises Error instead of giving null, so callers can always hold a
// reference.
const TableDef& describedTable(const QString& database, const QString& table)
{
    const TableDef* found = findTable(database, table);
    if (!found)
        throw Error(QStringLiteral("The schema describes no table %1..%2.").arg(database, table));
    return *found;
}

// Index names match without regard to letter case, and the first match in the table's list is
// taken.
const IndexDef& describedIndex(const TableDef& table, const QString& index)
{
    const auto found = std::find_if(table.indexes.cbegin(), table.indexes.cend(),
                                    [&](const IndexDef& ix) { return ix.name.compare(index, Qt::CaseInsensitive) == 0; });
    if (found == table.indexes.cend())
        throw Error(QStringLiteral("The schema describes no index %1 on %2..%3.").arg(index, table.database, table.name));
    return *found;
}

// Renders a value for a refusal message: a null value becomes the bare word NULL, anything else
// its text in single quotes, so 42 becomes '42'.
QString quoted(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
}

// One line per group of rows that share a value the unique index compares: where they are and what
// they hold.
QStringList conflictsOf(UpgradeTarget& target, const QString& table, const QString& index)
{
    // Unknown names raise Error here, before any statement runs.
    const TableDef& described = describedTable(target.database, table);
    const IndexDef& ix = describedIndex(described, index);
    const QString sql = uniqueIndexConflicts(described, ix, target.db.dialect());
    // An empty statement means the index is not unique or the engine does not have it, so nothing
    // can conflict.
    if (sql.isEmpty())
        return {};
    QSqlQuery q(target.db.handle());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw DbError(q.lastError().text().trimmed(), sql);
    // The conflict statement gives the compared values first and then the stored ones, so half the
    // columns form the key: with four columns, columns 0 and 1 group the rows and columns 2 and 3
    // are shown.
    const int keyCount = q.record().count() / 2;
    // An expression index has no plain column list, so the refusal names it by its index name.
    const QString place = QStringLiteral("%1..%2: %3 must be unique%4")
                              .arg(target.database, described.name,
                                   ix.expression ? ix.name : ix.columns.join(QStringLiteral(", ")),
                                   ix.caseless ? QStringLiteral(" without regard to letter case") : QString());
    QStringList lines;
    QVariantList groupKey;
    QStringList groupRows;
    int groups = 0;
    // Counts every non-empty group but writes a line only for the first conflictsListed. The ++
    // runs only when the group has rows, because && short-circuits, so 23 groups give 20 lines
    // here and "3 more" below.
    const auto endGroup = [&] {
        if (!groupRows.isEmpty() && ++groups <= conflictsListed)
            lines << QStringLiteral("  %1, and these rows share a value: %2").arg(place, groupRows.join(QStringLiteral(", ")));
        groupRows.clear();
    };
    // Rows of one value arrive together, so a key differing from the previous row's closes that
    // group. On the first row the group is empty, and endGroup only clears it.
    while (q.next()) {
        QVariantList key;
        QStringList shown;
        for (int i = 0; i < keyCount; ++i) {
            key << q.value(i);
            shown << quoted(q.value(keyCount + i));
        }
        if (key != groupKey)
            endGroup();
        groupKey = key;
        groupRows << shown.join(QStringLiteral(" / "));
    }
    // Closes the last group, which no following row closes.
    endGroup();
    if (groups > conflictsListed)
        lines << QStringLiteral("  %1, and %2 more values are shared like these").arg(place).arg(groups - conflictsListed);
    return lines;
}

void dropIndex(UpgradeTarget& target, const QString& index)
{
    // IF EXISTS lets a step run again on a database that no longer has the index. The index is
    // qualified by the database alone, without its table.
    const QString qualifier = target.db.dialect().databaseQualifier(target.database);
    execute(target.db, {QStringLiteral("DROP INDEX IF EXISTS ") + SqlDialect::qualifiedName(qualifier, index)});
}

void buildIndex(UpgradeTarget& target, const QString& table, const QString& index, Creation creation)
{
    const TableDef& described = describedTable(target.database, table);
    // createIndexStatement gives an empty statement where the engine has no such index, and then
    // nothing runs.
    if (const QString sql = createIndexStatement(described, describedIndex(described, index), target.db.dialect(), creation);
        !sql.isEmpty())
        execute(target.db, {sql});
}

const ColumnDef& describedColumn(const TableDef& table, const QString& column)
{
    const auto found = std::find_if(table.columns.cbegin(), table.columns.cend(),
                                    [&](const ColumnDef& c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
    if (found == table.columns.cend())
        throw Error(QStringLiteral("The schema describes no column %1 in %2..%3.").arg(column, table.database, table.name));
    return *found;
}

bool hasColumn(UpgradeTarget& target, const QString& table, const QString& column)
{
    // The dialect's presence query is bound with qualifier, table and column in that order.
    // catalogueRow raises DbError if it returns no row, and a nonzero first value means the column
    // exists.
    QSqlDatabase handle = target.db.handle();
    const SqlDialect& dialect = target.db.dialect();
    return catalogueRow(handle, dialect.columnPresenceQuery(), {dialect.databaseQualifier(target.database), table, column})
               .value(0)
               .toInt()
        != 0;
}

void addColumn(UpgradeTarget& target, const QString& table, const QString& column)
{
    // Checking first lets a rerun of the step pass over a column that is already there instead of
    // failing on ADD COLUMN.
    if (hasColumn(target, table, column))
        return;
    const TableDef& described = describedTable(target.database, table);
    const SqlDialect& dialect = target.db.dialect();
    // The column is written exactly as CREATE TABLE would write it for a new database, so old and
    // new databases end up with alike columns.
    execute(target.db, {QStringLiteral("ALTER TABLE ") + SqlDialect::qualifiedName(dialect.databaseQualifier(target.database), described.name)
                        + QStringLiteral(" ADD COLUMN ") + columnDefinition(describedColumn(described, column), dialect)});
}

// Pages filled from now on keep the room; the rows already there get it as they are updated and move.
void setUpdateRoom(UpgradeTarget& target, const QString& table)
{
    const TableDef& described = describedTable(target.database, table);
    const SqlDialect& dialect = target.db.dialect();
    // The dialect gives an empty statement where the engine keeps no such room, and then nothing
    // runs.
    const QString sql = dialect.setUpdateRoomStatement(
        SqlDialect::qualifiedName(dialect.databaseQualifier(target.database), described.name), described.updateRoom);
    if (!sql.isEmpty())
        execute(target.db, {sql});
}

// A change with no database applies to every target; otherwise the names must match without regard
// to letter case.
bool appliesTo(const SchemaChange& change, const QString& database)
{
    return change.database.isEmpty() || change.database.compare(database, Qt::CaseInsensitive) == 0;
}

// What the suite holds that keeps the step from being made, as the refusal tells it.
QString refusalOf(const UpgradeStep& step, const QStringList& obstacles)
{
    // With version 5, for example, the message heads with "Schema version 5 cannot be made",
    // followed by the step's description and one obstacle per line.
    return QStringLiteral("Schema version %1 cannot be made (%2):\n%3\nChange or remove those rows and run the upgrade "
                          "again. Nothing of version %1 was changed.")
        .arg(step.version)
        .arg(step.description, obstacles.join(QLatin1Char('\n')));
}

} // namespace

SchemaChange indexAdded(const QString& database, const QString& table, const QString& index)
{
    // Conflicting rows are the obstacles. The index is built with Creation::WhereMissing, so a
    // rerun leaves an existing index alone.
    return SchemaChange{database, [=](UpgradeTarget& target) { return conflictsOf(target, table, index); },
                        [=](UpgradeTarget& target) { buildIndex(target, table, index, Creation::WhereMissing); }};
}

SchemaChange indexMadeCaseless(const QString& database, const QString& table, const QString& index)
{
    return SchemaChange{database,
                        [=](UpgradeTarget& target) {
                            // Where text columns ignore letter case themselves, the index already
                            // did so: nothing to check and nothing to change.
                            return target.db.dialect().textColumnsIgnoreCase() ? QStringList()
                                                                               : conflictsOf(target, table, index);
                        },
                        [=](UpgradeTarget& target) {
                            if (target.db.dialect().textColumnsIgnoreCase())
                                return;
                            // The old index is dropped first. That is why the rebuild can use
                            // Creation::New, which fails if an index of that name is still there.
                            dropIndex(target, index);
                            buildIndex(target, table, index, Creation::New);
                        }};
}

SchemaChange columnAdded(const QString& database, const QString& table, const QString& column)
{
    return SchemaChange{database, {}, [=](UpgradeTarget& target) { addColumn(target, table, column); }};
}

SchemaChange updateRoomSet(const QString& database, const QString& table)
{
    return SchemaChange{database, {}, [=](UpgradeTarget& target) { setUpdateRoom(target, table); }};
}

SchemaChange indexDropped(const QString& database, const QString& index)
{
    return SchemaChange{database, {}, [=](UpgradeTarget& target) { dropIndex(target, index); }};
}

SchemaChange lockHolderTableAdded()
{
    // Applies to every target database. createLockHolderTable decides whether the engine needs the
    // table there.
    return SchemaChange{{}, {}, [](UpgradeTarget& target) { createLockHolderTable(target.db, target.database); }};
}

SchemaChange auditTrailAdded()
{
    return SchemaChange{{}, {}, [](UpgradeTarget& target) {
                            // Databases with no audited tables are passed over.
                            if (!auditedDatabases().contains(target.database, Qt::CaseInsensitive))
                                return;
                            // The table is created only where missing, so a rerun of the step does
                            // not fail on it.
                            execute(target.db, createStatements(auditTrailTable(target.database), target.db.dialect(),
                                                                Creation::WhereMissing));
                            makeAuditTrail(target.db, target.database);
                        }};
}

SchemaChange auditTriggersMade(const QString& database, const QString& table)
{
    return SchemaChange{database, {}, [=](UpgradeTarget& target) { makeAuditTriggers(target.db, target.database, table); }};
}

SchemaChange unsealedCustodySealed()
{
    // Made only in the Evidence database, whatever targets the step has.
    return SchemaChange{QStringLiteral("Evidence"), {}, [](UpgradeTarget& target) { custodyseals::sealUnsealedItems(target.db); }};
}

UpgradeReport upgradeSuite(WdSqlDatabase& db, const UpgradeListener& stepDone)
{
    db.ensureOpen();
    QSqlDatabase handle = db.handle();
    UpgradeReport report;
    // Read before anything changes, so the report keeps the versions the suite had at the start.
    report.found = suiteVersions(handle, db.dialect(), VersionProbe::LookFirst);
    const bool newer = std::any_of(report.found.cbegin(), report.found.cend(),
                                   [](const DatabaseVersion& v) { return v.version > currentVersion(); });
    // A single newer database stops the whole upgrade before any step runs.
    if (newer)
        throw Error(versionRefusal(report.found, {}) + QStringLiteral(" Nothing was changed."));

    for (const UpgradeStep& step : upgradeSteps()) {
        // A step is needed while some database is below its version; steps are taken in
        // upgradeSteps() order.
        const bool needed = std::any_of(report.found.cbegin(), report.found.cend(),
                                        [&](const DatabaseVersion& v) { return v.version < step.version; });
        if (!needed)
            continue;
        Transaction transaction(db);
        // Taken inside the step's transaction. An empty statement means the dialect offers no such
        // lock, and then none is taken.
        if (const QString lock = db.dialect().exclusiveWorkLock(upgradeWorkKey); !lock.isEmpty())
            execute(db, {lock});
        // Read again now that no other upgrade runs: one may have made the step meanwhile.
        std::vector<UpgradeTarget> targets;
        for (const DatabaseVersion& v : suiteVersions(handle, db.dialect(), VersionProbe::LookFirst))
            if (v.version < step.version)
                targets.push_back(UpgradeTarget{db, v.database});
        // Another upgrade made this step meanwhile. The loop moves on without committing this
        // transaction.
        if (targets.empty())
            continue;
        QStringList obstacles;
        // Every change is asked about every target before any change is made. A refusal therefore
        // leaves this step's databases untouched, while steps committed before it stay.
        for (const SchemaChange& change : step.changes)
            for (UpgradeTarget& target : targets)
                if (change.obstacles && appliesTo(change, target.database))
                    obstacles << change.obstacles(target);
        if (!obstacles.isEmpty())
            throw UpgradeRefused(refusalOf(step, obstacles));
        QStringList databases;
        for (UpgradeTarget& target : targets) {
            // Within one target the changes are made in the step's order; the version is recorded
            // there only after all of them.
            for (const SchemaChange& change : step.changes)
                if (appliesTo(change, target.database))
                    change.make(target);
            recordVersion(db, target.database, step.version, step.description);
            databases << target.database;
        }
        transaction.commit();
        report.applied << step.version;
        // Called only after the commit, so the listener never hears of a step that could still be
        // undone.
        if (stepDone)
            stepDone(step, databases);
    }
    // New indexes have no statistics yet (on PostgreSQL an index over an expression gets none before
    // its table is analysed), and a planner without them passes them over.
    if (!report.applied.isEmpty())
        refreshStatistics(db);
    return report;
}

} // namespace ek::schema
