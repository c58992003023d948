/*
 * Turns the suite's table definitions into engine-specific CREATE TABLE and CREATE INDEX
 * statements and runs them. allTables gathers every definition once, and the per-column lookups
 * built from it (caseless names, column kinds, generated columns) are static tables filled on
 * first use. createStatements builds a table's statement followed by its key and index statements,
 * each spelled through the SqlDialect. uniqueIndexConflicts builds a query that lists the rows
 * that would stop a unique index from being created. createTablesOf runs everything for one suite
 * database before a single commit: its tables, audit trail, login functions and version record.
 */
#include "db/Schema.h"

#include "db/AuditTrail.h"
#include "db/Error.h"
#include "db/SchemaVersion.h"
#include "db/SqlText.h"
#include "db/SuitePrivileges.h"
#include "db/SuiteDatabases.h"
#include "db/WdSqlDatabase.h"
#include "db/schema/Tables.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace ek::schema {

namespace {

// Column names the suite uses that either engine reserves; they are created quoted (PostgreSQL in
// lower case, as the dialect quotes bracketed names) and must be written "[Primary]" in statements.
bool isReservedWord(const QString& name)
{
    static const QSet<QString> reserved{QStringLiteral("PRIMARY"), QStringLiteral("DEFAULT"), QStringLiteral("ORDER"),
                                        QStringLiteral("GROUP"),   QStringLiteral("USER"),    QStringLiteral("TABLE"),
                                        QStringLiteral("CHECK"),   QStringLiteral("UNIQUE"),  QStringLiteral("REFERENCES"),
                                        QStringLiteral("COLUMN"),  QStringLiteral("LIMIT"),   QStringLiteral("OFFSET"),
                                        QStringLiteral("ALL"),     QStringLiteral("END"),     QStringLiteral("WHEN")};
    return reserved.contains(name.toUpper());
}

QString columnName(const QString& name, const SqlDialect& dialect)
{
    // Only reserved names are quoted; every other column name goes into the statement as written.
    return isReservedWord(name) ? dialect.quoteIdentifier(name) : name;
}

QString columnSql(const ColumnDef& c, const SqlDialect& dialect)
{
    QString sql = columnName(c.name, dialect) + QLatin1Char(' ') + dialect.columnType(c);
    // An identity column gets only its name and type, with no NOT NULL or DEFAULT after it.
    if (c.type == ColumnType::Identity)
        return sql;
    // A generated column likewise takes no NOT NULL or DEFAULT, because its value comes from the
    // expression.
    if (!c.generatedAs.isEmpty())
        return sql + QLatin1Char(' ') + dialect.generatedColumn(c.generatedAs);
    if (c.notNull)
        sql += QStringLiteral(" NOT NULL");
    if (!c.defaultValue.isEmpty())
        sql += QStringLiteral(" DEFAULT ") + c.defaultValue;
    return sql;
}

// A column that may carry " DESC": its name and its direction.
std::pair<QString, bool> sortedColumn(const QString& column)
{
    const bool desc = column.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive);
    // The suffix is matched in any letter case and cut together with the blank before it:
    // "EXHIBITNO desc" gives ("EXHIBITNO", true).
    return {desc ? column.chopped(5).trimmed() : column, desc};
}

QString columnList(const QStringList& columns, const SqlDialect& dialect)
{
    QStringList out;
    for (const QString& column : columns) {
        const auto [name, desc] = sortedColumn(column);
        out << columnName(name, dialect) + (desc ? QStringLiteral(" DESC") : QString());
    }
    return out.join(QStringLiteral(", "));
}

const ColumnDef* findColumn(const TableDef& table, const QString& name)
{
    for (const ColumnDef& c : table.columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    // No match gives null, which indexKeys treats as a key that is not caseless text.
    return nullptr;
}

bool holdsCaselessText(const ColumnDef& c)
{
    // The caseInsensitive flag counts only on Text and Memo columns.
    return c.caseInsensitive && (c.type == ColumnType::Text || c.type == ColumnType::Memo);
}

// One key of an index as the engine compares it.
struct IndexKey
{
    QString term; // a column name as written in statements, or an expression
    bool isExpression = false;
    bool caselessText = false; // upper-cased: the index ignores letter case and the column does not
    bool descending = false;
};

QVector<IndexKey> indexKeys(const TableDef& table, const IndexDef& ix, const SqlDialect& dialect)
{
    // Keys are upper-cased only where the index ignores case and the engine's text columns do not
    // already ignore it.
    const bool upperCased = ix.caseless && !dialect.textColumnsIgnoreCase();
    if (ix.expression)
        return {IndexKey{ix.expression(dialect), true, upperCased, false}};
    QVector<IndexKey> keys;
    for (const QString& column : ix.columns) {
        const auto [name, desc] = sortedColumn(column);
        // A column entry in parentheses is an expression: its first and last characters are
        // dropped and the inside is used as the term.
        if (name.startsWith(QLatin1Char('('))) {
            keys << IndexKey{name.mid(1, name.size() - 2), true, ix.caseless, desc};
            continue;
        }
        const ColumnDef* def = findColumn(table, name);
        // A named column is upper-cased only when it is known caseless text; a name that
        // findColumn cannot resolve is compared as it is.
        keys << IndexKey{columnName(name, dialect), false, upperCased && def && holdsCaselessText(*def), desc};
    }
    return keys;
}

QString indexBody(const TableDef& table, const IndexDef& ix, const SqlDialect& dialect)
{
    QStringList keys;
    for (const IndexKey& key : indexKeys(table, ix, dialect))
        keys << dialect.indexKey(key.term, key.isExpression, key.caselessText, key.descending);
    return QLatin1Char('(') + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString qualifierOf(const TableDef& table, const SqlDialect& dialect)
{
    return table.database.isEmpty() ? QString() : dialect.databaseQualifier(table.database);
}

QString ifMissing(Creation creation)
{
    // Only WhereMissing adds IF NOT EXISTS; in every other mode an existing table or index makes
    // the statement fail.
    return creation == Creation::WhereMissing ? QStringLiteral(" IF NOT EXISTS") : QString();
}

const ColumnDef* identityColumn(const TableDef& table)
{
    for (const ColumnDef& c : table.columns)
        if (c.type == ColumnType::Identity)
            return &c;
    return nullptr;
}

QVector<TableDef> collectTables()
{
    QVector<TableDef> all;
    all << evidenceTables() << configTables() << peopleTables() << otherSuiteTables() << routineTables() << versionTables()
        << auditTables();
    return all;
}

} // namespace

const QVector<TableDef>& allTables()
{
    // Built once on the first call, so the pointers findTable returns into it stay valid for the
    // rest of the program.
    static const QVector<TableDef> tables = collectTables();
    return tables;
}

QVector<TableDef> tablesOf(const QString& suiteDatabase)
{
    QVector<TableDef> out;
    for (const TableDef& t : allTables())
        if (t.database.compare(suiteDatabase, Qt::CaseInsensitive) == 0)
            out << t;
    return out;
}

const TableDef* findTable(const QString& suiteDatabase, const QString& table)
{
    for (const TableDef& t : allTables())
        if (t.database.compare(suiteDatabase, Qt::CaseInsensitive) == 0 && t.name.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool isCaselessColumnName(const QString& column)
{
    static const QHash<QString, bool> caseless = [] {
        // Text in every table, case-insensitive in at least one: a name that some table keeps as
        // exact text (a key table's copy of a number) still sorts like the suite's text elsewhere.
        QHash<QString, bool> anyCaseless;
        // notText collects every name that some table uses for a non-text column.
        QSet<QString> notText;
        for (const TableDef& t : allTables())
            for (const ColumnDef& c : t.columns) {
                const QString name = c.name.toUpper();
                if (c.type != ColumnType::Text && c.type != ColumnType::Memo)
                    notText.insert(name);
                anyCaseless[name] = anyCaseless.value(name, false) || holdsCaselessText(c);
            }
        QHash<QString, bool> names;
        for (auto it = anyCaseless.cbegin(); it != anyCaseless.cend(); ++it)
            names.insert(it.key(), it.value() && !notText.contains(it.key()));
        return names;
    }();
    return caseless.value(column.toUpper(), false);
}

caselesssql::ColumnKind columnKind(const QString& table, const QString& column)
{
    using caselesssql::ColumnKind;
    // Asked for every column a statement compares or sorts by: looked up, not searched.
    static const QHash<QString, QHash<QString, ColumnKind>> kinds = [] {
        QHash<QString, QHash<QString, ColumnKind>> byTable;
        for (const TableDef& t : allTables()) {
            // Tables are keyed by their bare upper-cased name, so same-named tables of different
            // suite databases share one entry, and a later column's kind replaces an earlier
            // one's.
            QHash<QString, ColumnKind>& columns = byTable[t.name.toUpper()];
            for (const ColumnDef& c : t.columns)
                columns.insert(c.name.toUpper(), c.type != ColumnType::Text && c.type != ColumnType::Memo ? ColumnKind::NotText
                                                 : c.caseInsensitive                                       ? ColumnKind::Caseless
                                                                                                           : ColumnKind::Exact);
        }
        return byTable;
    }();
    const auto found = kinds.constFind(table.toUpper());
    // A table that the definitions do not hold is told apart from a known table that lacks the
    // column.
    if (found == kinds.cend())
        return ColumnKind::UnknownTable;
    return found->value(column.toUpper(), ColumnKind::Absent);
}

bool isGeneratedColumn(const QString& table, const QString& column)
{
    static const QSet<QString> generated = [] {
        QSet<QString> names;
        for (const TableDef& t : allTables())
            for (const ColumnDef& c : t.columns)
                if (!c.generatedAs.isEmpty())
                    names.insert(t.name.toUpper() + QLatin1Char('.') + c.name.toUpper());
        return names;
    }();
    // Only the part after the last dot is taken as the table name, so "Evidence.dbo.EVP_PRP" and
    // "EVP_PRP" both look up "EVP_PRP.<column>".
    const QString bareTable = table.mid(table.lastIndexOf(QLatin1Char('.')) + 1).trimmed();
    return generated.contains(bareTable.toUpper() + QLatin1Char('.') + column.toUpper());
}

QString paddedExhibitNumber()
{
    // Right-aligns EXHIBITNO in 15 characters: "12" becomes 13 blanks followed by "12", and a
    // value longer than 15 keeps its last 15 characters.
    return QStringLiteral("SUBSTR('               ' || EXHIBITNO, LENGTH(EXHIBITNO) + 1, 15)");
}

QString locationDescription(const QString& alias)
{
    const auto part = [&alias](const char* column) {
        const QString c = alias + QLatin1Char('.') + QLatin1String(column);
        // Each sub-location adds "/" and its value only when the value is neither null nor empty,
        // so blank parts leave no double slashes.
        return QStringLiteral("CASE WHEN COALESCE(%1, '') <> '' THEN '/' || %1 ELSE '' END").arg(c);
    };
    // BUILDING reads as empty when null. For example, BUILDING "A", ROOM "R1", an empty SUBLOC1
    // and SUBLOC2 "S" give "A/R1/S".
    return QStringLiteral("  COALESCE(%1.BUILDING, '') || %2 || %3 || %4 || %5")
        .arg(alias, part("ROOM"), part("SUBLOC1"), part("SUBLOC2"), part("SUBLOC3"));
}

QString itemAgencyCondition()
{
    // The statement this goes into must give the table holding AGENCY the alias F and bind a value
    // to :Agency.
    return QStringLiteral("F.AGENCY = :Agency");
}

QString locationNumberAsText(const SqlDialect& dialect, const QString& tableAlias)
{
    return dialect.integerAsText(tableAlias.isEmpty() ? QStringLiteral("LOCNO") : tableAlias + QStringLiteral(".LOCNO"), 10);
}

QString locationNumberAsText(Engine engine, const QString& tableAlias)
{
    return locationNumberAsText(*SqlDialect::create(engine, QString()), tableAlias);
}

QString columnDefinition(const ColumnDef& column, const SqlDialect& dialect)
{
    return columnSql(column, dialect);
}

QString createIndexStatement(const TableDef& table, const IndexDef& index, const SqlDialect& dialect, Creation creation)
{
    // An index meant only for engines whose text compares exactly is skipped where text ignores
    // case; the empty result tells callers to run nothing.
    if (index.whereTextIsExact && dialect.textColumnsIgnoreCase())
        return {};
    return (index.unique ? QStringLiteral("CREATE UNIQUE INDEX") : QStringLiteral("CREATE INDEX")) + ifMissing(creation)
           + QLatin1Char(' ') + dialect.indexTarget(qualifierOf(table, dialect), index.name, table.name) + QLatin1Char(' ')
           + indexBody(table, index, dialect)
           + (index.rowsWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + index.rowsWhere);
}

QStringList createStatements(const TableDef& table, const SqlDialect& dialect, Creation creation)
{
    const QString qualifier = qualifierOf(table, dialect);
    const QString createIndex = QStringLiteral("CREATE UNIQUE INDEX") + ifMissing(creation) + QLatin1Char(' ');
    const ColumnDef* identity = identityColumn(table);
    QStringList lines;
    for (const ColumnDef& c : table.columns)
        lines << QStringLiteral("  ") + columnSql(c, dialect);
    // When the dialect makes the identity column the row key, the declared primary key is not
    // written as a PRIMARY KEY clause. Instead it is enforced below by a unique index named "pk_"
    // plus the table name.
    const bool keyAsIndex = identity && dialect.identityIsRowKey();
    if (!table.primaryKey.isEmpty() && !keyAsIndex)
        lines << QStringLiteral("  PRIMARY KEY (") + columnList(table.primaryKey, dialect) + QLatin1Char(')');

    QStringList statements;
    statements << dialect.createTableCommand(table.transient) + ifMissing(creation) + QLatin1Char(' ')
                      + SqlDialect::qualifiedName(qualifier, table.name) + QStringLiteral(" (\n")
                      + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)") + dialect.updateRoomClause(table.updateRoom);
    if (keyAsIndex && !table.primaryKey.isEmpty())
        statements << createIndex + dialect.indexTarget(qualifier, QStringLiteral("pk_") + table.name.toLower(), table.name)
                          + QStringLiteral(" (") + columnList(table.primaryKey, dialect) + QLatin1Char(')');
    // Where the identity is not the row key, it still gets its own unique index,
    // "ux_<table>_<column>", so its values cannot repeat.
    if (identity && !dialect.identityIsRowKey()) {
        const QString name = QStringLiteral("ux_%1_%2").arg(table.name.toLower(), identity->name.toLower());
        statements << createIndex + dialect.indexTarget(qualifier, name, table.name) + QStringLiteral(" (")
                          + columnName(identity->name, dialect) + QLatin1Char(')');
    }
    for (const IndexDef& ix : table.indexes)
        if (const QString sql = createIndexStatement(table, ix, dialect, creation); !sql.isEmpty())
            statements << sql;
    return statements;
}

QString uniqueIndexConflicts(const TableDef& table, const IndexDef& index, const SqlDialect& dialect)
{
    // There is nothing to check for an index that is not unique, or for one this dialect does not
    // create.
    if (!index.unique || createIndexStatement(table, index, dialect).isEmpty())
        return {};
    QStringList compared;
    QStringList present;
    for (const IndexKey& key : indexKeys(table, index, dialect)) {
        const QString value = key.isExpression ? QLatin1Char('(') + key.term + QLatin1Char(')') : key.term;
        // Caseless keys are compared upper-cased, as the index would compare them, so "ab" and
        // "AB" show up as a clash.
        compared << (key.caselessText ? QStringLiteral("UPPER(") + value + QLatin1Char(')') : value);
        present << value + QStringLiteral(" IS NOT NULL");
    }
    QStringList shown;
    if (index.expression)
        shown = compared;
    else
        for (const QString& column : index.columns)
            shown << columnName(sortedColumn(column).first, dialect);
    const QString keys = compared.join(QStringLiteral(", "));
    const QString from = SqlDialect::qualifiedName(qualifierOf(table, dialect), table.name);
    // Rows with a NULL in the key never clash: neither engine's unique index compares NULLs.
    // A partial index compares only the rows it holds.
    QString outer;
    if (!index.rowsWhere.isEmpty()) {
        present << QLatin1Char('(') + index.rowsWhere + QLatin1Char(')');
        outer = QLatin1Char('(') + index.rowsWhere + QStringLiteral(") AND ");
    }
    // %5 limits the outer rows to those of a partial index. The result lists every row whose key
    // occurs more than once among the indexed rows that have no NULL key, ordered so that clashing
    // rows stand together.
    return QStringLiteral("SELECT %1, %2 FROM %3 WHERE %5(%1) IN (SELECT %1 FROM %3 WHERE %4 GROUP BY %1 "
                          "HAVING COUNT(*) > 1) ORDER BY %1, %2")
        .arg(keys, shown.join(QStringLiteral(", ")), from, present.join(QStringLiteral(" AND ")), outer);
}

void execute(WdSqlDatabase& db, const QStringList& statements)
{
    db.ensureOpen();
    QSqlQuery q(db.handle());
    // Statements run in order on one query. The first failure raises DbError with the engine's
    // message and that statement, after the earlier statements have already run.
    for (const QString& sql : statements)
        if (!q.exec(sql))
            throw DbError(q.lastError().text().trimmed(), sql);
}

QSqlQuery catalogueRow(QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& value : values)
            q.addBindValue(value);
        // A statement that returns no row also counts as a failure; on success the query stands on
        // its first row.
        ok = q.exec() && q.next();
    }
    if (!ok)
        throw DbError(q.lastError().text().trimmed(), sql, values);
    return q;
}

void refreshStatistics(WdSqlDatabase& db, const QStringList& tables)
{
    // On PostgreSQL an empty list means every table in the suite's schemas, which are found
    // through pg_tables.
    if (tables.isEmpty() && db.engine() == Engine::PostgreSQL) {
        // A bare ANALYZE there visits the server's own catalogues too, and warns of each one that
        // the suite's role may not analyze: the suite's tables are named instead.
        QStringList marks;
        QVariantList schemas;
        for (const QString& name : suiteDatabaseNames()) {
            marks << QStringLiteral("?");
            // Each suite database name is mapped to its schema through the dialect's qualifier and
            // bound as a parameter.
            schemas << db.dialect().databaseQualifier(name);
        }
        QSqlQuery q(db.handle());
        const QString sql = QStringLiteral("SELECT schemaname, tablename FROM pg_tables WHERE schemaname IN (%1) ORDER BY 1, 2")
                                .arg(marks.join(QStringLiteral(", ")));
        bool ok = q.prepare(sql);
        for (const QVariant& schema : schemas)
            q.addBindValue(schema);
        ok = ok && q.exec();
        if (!ok)
            throw DbError(q.lastError().text().trimmed(), sql, schemas);
        QStringList named;
        while (q.next())
            named << sqltext::quotedIdentifier(q.value(0).toString()) + QLatin1Char('.') + sqltext::quotedIdentifier(q.value(1).toString());
        if (!named.isEmpty())
            execute(db, {QStringLiteral("ANALYZE ") + named.join(QStringLiteral(", "))});
        return;
    }
    if (tables.isEmpty()) {
        execute(db, {QStringLiteral("ANALYZE")});
        return;
    }
    QStringList statements;
    for (const QString& table : tables)
        statements << QStringLiteral("ANALYZE ") + table;
    execute(db, statements);
}

void createLockHolderTable(WdSqlDatabase& db, const QString& suiteDatabase)
{
    db.ensureOpen();
    // Only a dialect that keeps lock holders in tables gets this table; WhereMissing lets the call
    // run on a database that already has it.
    if (db.dialect().keepsLockHoldersInTables())
        execute(db, createStatements(lockHolderTable(suiteDatabase), db.dialect(), Creation::WhereMissing));
}

void createTablesOf(WdSqlDatabase& db, const QString& suiteDatabase)
{
    const auto known = std::find_if(suiteDatabaseNames().cbegin(), suiteDatabaseNames().cend(), [&](const QString& name) {
        return name.compare(suiteDatabase, Qt::CaseInsensitive) == 0;
    });
    // The name must be one of the suite databases, in any letter case, and the list's own spelling
    // is used from here on.
    if (known == suiteDatabaseNames().cend())
        throw DbError(QStringLiteral("'%1' is not a database of the suite.").arg(suiteDatabase));
    db.ensureOpen();
    // The tables, the lock holder table, the audit trail, the login functions and the version
    // record are all made before the single commit, so a failure partway raises before the commit
    // is reached.
    Transaction transaction(db);
    for (const TableDef& table : tablesOf(*known))
        execute(db, createStatements(table, db.dialect()));
    createLockHolderTable(db, *known);
    makeAuditTrail(db, *known);
    privileges::makeLoginFunctions(db, *known);
    recordVersion(db, *known, currentVersion(), QStringLiteral("Created"));
    transaction.commit();
}

void createTables(WdSqlDatabase& db)
{
    db.ensureOpen();
    // The connection's own database name chooses the tables, so it must be a suite database name,
    // or createTablesOf raises.
    createTablesOf(db, db.databaseName());
}

} // namespace ek::schema
