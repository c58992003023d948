#pragma once

#include "db/CaselessSql.h"
#include "db/SqlDialect.h"

#include <QString>
#include <QStringList>
#include <QVector>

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
};

struct IndexDef
{
    QString name;
    QStringList columns;      // a column may carry " DESC"
    bool unique = false;
    QString expression;       // when set, an expression index on this SQL instead of columns
    QString postgresExpression; // the expression as PostgreSQL writes it, when it differs
    // Serves searches and sorts that ignore letter case. On SQLite the NOCASE column does that by
    // itself; on PostgreSQL the index is built on UPPER() of the text, as the dialect writes those
    // comparisons (db/CaselessSql.h).
    bool caseless = false;
    // Created on PostgreSQL only: on SQLite another index on the same NOCASE column serves already.
    bool postgresOnly = false;
};

struct TableDef
{
    QString database;         // suite database name, e.g. "Evidence"
    QString name;
    QVector<ColumnDef> columns;
    QStringList primaryKey;
    QVector<IndexDef> indexes;
};

namespace schema {

// Every table, grouped by suite database.
const QVector<TableDef>& allTables();
QVector<TableDef> tablesOf(const QString& suiteDatabase);
const TableDef* findTable(const QString& suiteDatabase, const QString& table);

// CREATE TABLE and CREATE INDEX statements for one table on one engine.
QStringList createStatements(const TableDef& table, Engine engine);
// The same with the table placed in a database of the connection: a PostgreSQL schema, or a SQLite
// database name ("main" or an attached one). Empty places it where the connection creates tables.
QStringList createStatements(const TableDef& table, Engine engine, const QString& qualifier);

// The storage location number as text, written exactly as the index on EVP_LOC expects it, so that
// comparing it with EVP_PRP.LOCNO is one index probe. `tableAlias` may be empty.
QString locationNumberAsText(Engine engine, const QString& tableAlias = {});

// True when a column of this name (any letter case) holds case-insensitive text in some table and
// text in every table, so that the name can be sorted by UPPER() on an engine that compares text
// exactly. Keys are exact text everywhere and keep their exact order.
bool isCaselessColumnName(const QString& column);

// What the column of that name holds in the table of that name (any suite database, any letter
// case), as the dialects compare and sort it.
caselesssql::ColumnKind columnKind(const QString& table, const QString& column);

// Creates every table of the connection's own suite database (the connection is open on it), in one
// transaction. Existing tables are an error: this is for new databases.
void createTables(WdSqlDatabase& db);

// Creates every table of one suite database through a connection of the same server: in that
// database's schema on PostgreSQL, in the attached file of that name on SQLite. Joins the caller's
// transaction, so several databases can be created all or nothing.
void createTablesOf(WdSqlDatabase& db, const QString& suiteDatabase);

} // namespace schema
} // namespace ek
