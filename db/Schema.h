#pragma once

#include "db/CaselessSql.h"
#include "db/SqlDialect.h"

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ek {

class WdSqlDatabase;

// The one description of every table the program uses, rendered for either engine by ekadmin and
// by the tests. Types are the suite's: text of a width, memo, integer, big integer, identity, flag
// (0/1), float, currency, date-time, image.
enum class ColumnType { Text, Memo, Integer, BigInt, Identity, Flag, Float, Currency, DateTime, Image };

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Text;
    int width = 0;           // characters, for Text
    bool notNull = false;
    bool caseInsensitive = true; // text compares and sorts without regard to letter case (keys stay exact)
    QString defaultValue;    // SQL literal, empty for none
    // SQL over the row's other columns: the engine keeps the value from them, nothing writes it.
    QString generatedAs;
};

struct IndexDef
{
    QString name;
    // A column may carry " DESC"; a key in parentheses is an expression over the row's columns
    // (text, caseless when the index is).
    QStringList columns;
    bool unique = false;
    // When set, an expression index on the SQL this writes for the engine, instead of columns.
    std::function<QString(const SqlDialect&)> expression;
    // Serves searches and sorts that ignore letter case. Where text columns ignore it by themselves
    // (SQLite's NOCASE columns) the index on the column does that already; elsewhere (PostgreSQL) the
    // index is built on UPPER() of the text, as the dialect writes those comparisons (db/CaselessSql.h).
    bool caseless = false;
    // Made only where text columns compare exactly (PostgreSQL): where they ignore letter case by
    // themselves, another index on the same columns serves already.
    bool whereTextIsExact = false;
    // When set, the index holds only the rows this condition (portable SQL over the row's columns)
    // accepts; for a unique index, only those rows must differ.
    QString rowsWhere;
};

struct TableDef
{
    QString database;         // suite database name, e.g. "Evidence"
    QString name;
    QVector<ColumnDef> columns;
    QStringList primaryKey;
    QVector<IndexDef> indexes;
    // Its rows matter only while the sessions that wrote them live: the engine may leave them out of
    // its journal, and a crash may empty the table.
    bool transient = false;
    // The percentage of each page kept free for rows that are updated often, where the engine writes
    // an updated row as a new version (0: pages are filled).
    int updateRoom = 0;
};

// Whether creating a table or an index fails when it exists already, or leaves the one there alone.
enum class Creation { New, WhereMissing };

namespace schema {

// Every table, grouped by suite database.
const QVector<TableDef>& allTables();
QVector<TableDef> tablesOf(const QString& suiteDatabase);
const TableDef* findTable(const QString& suiteDatabase, const QString& table);

// CREATE TABLE and CREATE INDEX statements for one table as the dialect's engine writes them, the
// table placed in its own suite database as the dialect names that (a PostgreSQL schema, or a SQLite
// database, "main" or an attached one).
QStringList createStatements(const TableDef& table, const SqlDialect& dialect, Creation creation = Creation::New);
// One column as CREATE TABLE and ALTER TABLE ... ADD COLUMN write it.
QString columnDefinition(const ColumnDef& column, const SqlDialect& dialect);
// The CREATE INDEX statement of one index of the table; empty where the engine has no such index.
QString createIndexStatement(const TableDef& table, const IndexDef& index, const SqlDialect& dialect,
                             Creation creation = Creation::New);

// A statement listing the rows that the unique index would refuse to hold: for each, the values the
// index compares and then those stored, the rows of one value together. Empty for an index that is
// not unique or that the engine does not have.
QString uniqueIndexConflicts(const TableDef& table, const IndexDef& index, const SqlDialect& dialect);

// Runs statements written for the connection's engine as they are, without the dialect's translation;
// the statements above are. Raises DbError.
void execute(WdSqlDatabase& db, const QStringList& statements);

// Runs a catalogue query written for the connection's engine, its positional values bound, and
// returns it on its first row. Raises DbError when it fails or has no row.
QSqlQuery catalogueRow(QSqlDatabase& db, const QString& sql, const QVariantList& values);

// Refreshes the statistics the engine's planner chooses indexes by, for the named tables of the
// connection's own database, or for every suite table it reaches when none is named: after bulk
// writes and new indexes, so that the plans the searches rely on hold from the first search on.
// Raises DbError.
void refreshStatistics(WdSqlDatabase& db, const QStringList& tables = {});

// The storage location number as text, written exactly as the index on EVP_LOC expects it, so that
// comparing it with EVP_PRP.LOCNO is one index probe. `tableAlias` may be empty.
QString locationNumberAsText(const SqlDialect& dialect, const QString& tableAlias = {});
// The same for statement texts that are built for an engine before they meet a connection.
QString locationNumberAsText(Engine engine, const QString& tableAlias = {});

// The items of one agency, over the item table as F, with the upper-cased abbreviation in the
// parameter Agency. The item's agency is kept from its property number by the engine; the main
// list's orders have indexes led by it, so that one agency's first page is read without passing over
// the others' items.
QString itemAgencyCondition();

// A storage location's description from its EVP_LOC row under `alias`: the building, then each
// further non-empty part after a "/".
QString locationDescription(const QString& alias);

// An item's exhibit number right-aligned in 15 characters, so that exhibit 2 sorts before exhibit 10:
// the main list's order and the indexes that serve it write it alike.
QString paddedExhibitNumber();

// True when a column of this name (any letter case) holds case-insensitive text in some table and
// text in every table, so that the name can be sorted by UPPER() on an engine that compares text
// exactly. Keys are exact text everywhere and keep their exact order.
bool isCaselessColumnName(const QString& column);

// True for a column that the engine keeps from the row's other columns (ColumnDef::generatedAs) in the
// table of that name (any suite database, qualified or not, any letter case): nothing may write it.
bool isGeneratedColumn(const QString& table, const QString& column);

// What the column of that name holds in the table of that name (any suite database, any letter
// case), as the dialects compare and sort it.
caselesssql::ColumnKind columnKind(const QString& table, const QString& column);

// The table of one suite database that records the schema versions it was made at or brought to
// (db/SchemaVersion.h); one of tablesOf() each.
TableDef schemaVersionTable(const QString& suiteDatabase);
// The table of one suite database that holds who holds the record locks of its rows, where the
// engine keeps those in tables (SqlDialect::keepsLockHoldersInTables()). Not one of tablesOf(): no
// statement of the program's names it.
TableDef lockHolderTable(const QString& suiteDatabase);
// Creates that table through a connection of the same server, where the engine needs it and it is
// missing (programs before schema version 3 made it on first use). Joins the caller's transaction.
void createLockHolderTable(WdSqlDatabase& db, const QString& suiteDatabase);

// Creates every table of the connection's own suite database (the connection is open on it), in one
// transaction. Existing tables are an error: this is for new databases.
void createTables(WdSqlDatabase& db);

// Creates every table of one suite database through a connection of the same server: in that
// database's schema on PostgreSQL, in the attached file of that name on SQLite. The database is then
// at the program's schema version, and records it. Joins the caller's transaction, so several
// databases can be created all or nothing.
void createTablesOf(WdSqlDatabase& db, const QString& suiteDatabase);

} // namespace schema
} // namespace ek
