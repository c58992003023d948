#pragma once

#include <QString>
#include <memory>

namespace ek {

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
    // A quoted identifier as this engine needs it for names created unquoted.
    virtual QString quoteIdentifier(const QString& name) const = 0;
    // The current local date and time.
    virtual QString currentDateTime() const = 0;

    const QString& ownDatabase() const { return m_ownDatabase; }

  protected:
    explicit SqlDialect(QString ownDatabase) : m_ownDatabase(std::move(ownDatabase)) {}
    // The last step of translate(), for what one engine needs beyond the common translations.
    virtual QString finishForEngine(const QString& sql) const { return sql; }

  private:
    QString translateCode(const QString& code) const;

    QString m_ownDatabase;
};

} // namespace ek
