#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace ek {

struct ColumnDef;

enum class Engine
{
    SQLite,
    PostgreSQL
};

// Turns the suite's statement text into what one engine speaks, at the moment of execution. The
// translations are a fixed list: a leading "SELECT TOP n" becomes a row limit, table hints
// ("(NOLOCK)", "WITH (READUNCOMMITTED)") are dropped, ISNULL and GETDATE() are mapped, [name] quoting
// becomes standard quoting, cross-database names "Db..Table" / "Db.dbo.Table" become the engine's
// form, and on SQLite "= ANY (SELECT ...)" becomes "IN (SELECT ...)". String literals, quoted names
// and comments are never touched. Both engines in addition get the suite's comparison and order of
// text (db/CaselessSql.h): on PostgreSQL LIKE, "=" and IN on case-insensitive columns and sorts of
// case-insensitive text without regard to letter case and NULLs first in ascending order; on SQLite
// sorts of computed case-insensitive text without it. Everything else is written portably by the
// callers.
class SqlDialect
{
  public:
    virtual ~SqlDialect() = default;

    // `ownDatabase` is the suite database the connection opened (e.g. "Evidence").
    static std::unique_ptr<SqlDialect> create(Engine engine, const QString& ownDatabase);

    virtual Engine engine() const = 0;
    QString translate(const QString& suiteSql) const;

    // How a suite database name is written in front of a table on this connection.
    virtual QString databaseQualifier(const QString& suiteDatabase) const = 0;
    // A name placed in the database that a qualifier of databaseQualifier() names (none: the
    // connection's own).
    static QString qualifiedName(const QString& qualifier, const QString& name);
    // A quoted identifier as this engine needs it for names created unquoted.
    virtual QString quoteIdentifier(const QString& name) const = 0;
    // The current local date and time.
    virtual QString currentDateTime() const = 0;

    // Table and index creation: what the engines write differently when db/Schema.h renders its one
    // description of the tables.
    //
    // The column's type with what goes with it (the collation of text, the numbering of an identity).
    virtual QString columnType(const ColumnDef& column) const = 0;
    // Text columns ignore letter case by themselves (SQLite's NOCASE), and so do the indexes on them;
    // otherwise (PostgreSQL) an index that ignores it is built on the upper-cased text.
    virtual bool textColumnsIgnoreCase() const = 0;
    // An identity column is the row's own key (SQLite numbers only an INTEGER PRIMARY KEY), and the
    // declared key becomes a unique index; otherwise the identity gets a unique index of its own.
    virtual bool identityIsRowKey() const = 0;
    // "CREATE TABLE", or what the engine writes for a table whose rows need no journal.
    virtual QString createTableCommand(bool transient) const = 0;
    // What follows CREATE TABLE's column list, and the statement that sets it on a table that exists,
    // for a table whose pages keep `percent` of their room for the new versions of rows that updates
    // make; none where the engine updates rows in place.
    virtual QString updateRoomClause(int percent) const = 0;
    virtual QString setUpdateRoomStatement(const QString& qualifiedTable, int percent) const = 0;
    // The "index ON table" part of CREATE INDEX, for a table in the database that `qualifier` names
    // (a value of databaseQualifier()).
    virtual QString indexTarget(const QString& qualifier, const QString& index, const QString& table) const = 0;
    // One key of an index: a column name, or an expression; caselessText when it holds text that the
    // index compares without regard to letter case and the key does not do so by itself (a column
    // here is text that compares exactly; an expression anywhere); sorted the way the program's
    // sorts ask for it (NULLs first in ascending order).
    virtual QString indexKey(const QString& term, bool isExpression, bool caselessText, bool descending) const = 0;
    // What follows a generated column's type: its value kept by the engine from the expression.
    virtual QString generatedColumn(const QString& expression) const = 0;
    // An integer as text of at most `width` characters.
    virtual QString integerAsText(const QString& expression, int width) const = 0;
    // The holders of record locks are rows of a table in each database (db/RecordLocks.h), rather
    // than files beside the database.
    virtual bool keepsLockHoldersInTables() const = 0;
    // A statement with one row and one value, non-zero when the table of the database that the first
    // parameter qualifies (a value of databaseQualifier()) has the column of the third parameter;
    // the table is the second. Both names in any letter case.
    virtual QString columnPresenceQuery() const = 0;
    // Every statement costs a round trip to a server, so that many rows are best written by one
    // statement; otherwise (SQLite, in the process) a prepared statement run per row is cheaper
    // than the binding and planning of a long one.
    virtual bool statementsAreRoundTrips() const = 0;
    // Thousands of texts bound as one value (textList()), where as many parameters would cost more to
    // bind and plan than the work on them. inTextList(): a condition true when the column equals one
    // of the list's texts. textListRows(): a row source "... AS alias" whose rows hold the texts of
    // several lists side by side, in columns of the given names, each list bound as one value in
    // that order.
    virtual QString inTextList(const QString& column) const = 0;
    virtual QString textListRows(const QString& alias, const QStringList& columns) const = 0;
    virtual QVariant textList(const QStringList& texts) const = 0;
    // A statement whose one row says whether the database that a qualifier of databaseQualifier()
    // names is there, and whether it has a table of the given name (two flags, 1 or 0). Its values
    // are the qualifier, the qualifier again and the table's name, in that order.
    virtual QString tablePresenceQuery() const = 0;
    // A statement that keeps other connections running the same kind of work (named by `key`) out
    // until the transaction ends; empty where the transaction's start does that already.
    virtual QString exclusiveWorkLock(qint64 key) const = 0;

    const QString& ownDatabase() const { return m_ownDatabase; }

  protected:
    explicit SqlDialect(QString ownDatabase) : m_ownDatabase(std::move(ownDatabase)) {}
    // The last step of translate(), for what one engine needs beyond the common translations.
    virtual QString finishForEngine(const QString& sql) const { return sql; }

  private:
    QString translateUncached(const QString& suiteSql) const;
    QString translateCode(const QString& code) const;

    QString m_ownDatabase;
    // A connection runs the same few statements again and again (an item saved, a list reopened):
    // each is translated once. The translation depends on the text alone.
    mutable QHash<QString, QString> m_translations;
};

} // namespace ek
