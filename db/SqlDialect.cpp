#include "db/SqlDialect.h"

#include "db/SqlText.h"

#include <QRegularExpression>

namespace ek {

namespace {

class SqliteDialect final : public SqlDialect
{
public:
    explicit SqliteDialect(QString own) : SqlDialect(std::move(own)) {}
    Engine engine() const override { return Engine::SQLite; }
    QString databaseQualifier(const QString& suiteDatabase) const override
    {
        // The connection's own file is "main"; the others are attached under their suite names.
        return suiteDatabase.compare(ownDatabase(), Qt::CaseInsensitive) == 0 ? QStringLiteral("main") : suiteDatabase;
    }
    QString quoteIdentifier(const QString& name) const override
    {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    }
    // The same text form that the Qt SQLite driver writes for bound date-times, so values compare.
    QString currentDateTime() const override { return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f','now','localtime')"); }
};

class PostgresDialect final : public SqlDialect
{
public:
    explicit PostgresDialect(QString own) : SqlDialect(std::move(own)) {}
    Engine engine() const override { return Engine::PostgreSQL; }
    // One schema per suite database; tables are created unquoted, so their names are lower case.
    QString databaseQualifier(const QString& suiteDatabase) const override { return suiteDatabase.toLower(); }
    QString quoteIdentifier(const QString& name) const override
    {
        return QLatin1Char('"') + name.toLower().replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    }
    QString currentDateTime() const override { return QStringLiteral("LOCALTIMESTAMP"); }
};

const QRegularExpression& leadingTop()
{
    // Optional comment tags before SELECT are kept; TOP n or TOP (n) right after SELECT [DISTINCT].
    static const QRegularExpression re(
        QStringLiteral(R"(^(\s*(?:/\*.*?\*/\s*)*SELECT\s+(?:DISTINCT\s+)?)TOP\s*(?:\(\s*(\d+)\s*\)|(\d+))\s+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

} // namespace

std::unique_ptr<SqlDialect> SqlDialect::create(Engine engine, const QString& ownDatabase)
{
    if (engine == Engine::SQLite)
        return std::make_unique<SqliteDialect>(ownDatabase);
    return std::make_unique<PostgresDialect>(ownDatabase);
}

QString SqlDialect::translate(const QString& suiteSql) const
{
    static const QRegularExpression hints(QStringLiteral(R"(\s*(?:WITH\s*)?\(\s*(?:NOLOCK|READUNCOMMITTED)\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression isNull(QStringLiteral(R"(\bISNULL\s*\()"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression getDate(QStringLiteral(R"(\bGETDATE\s*\(\s*\))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression crossDb(QStringLiteral(R"(\b([A-Za-z_][A-Za-z0-9_]*)\.(?:dbo)?\.(?=[A-Za-z_\[\"]))"),
                                            QRegularExpression::CaseInsensitiveOption);

    QString sql = suiteSql;
    QString limit;
    if (const QRegularExpressionMatch m = leadingTop().match(sql); m.hasMatch()) {
        limit = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        sql = m.captured(1) + sql.mid(m.capturedEnd(0));
    }

    QVector<sqltext::Segment> segments = sqltext::split(sql);
    for (sqltext::Segment& s : segments) {
        if (s.kind == sqltext::Segment::Kind::BracketIdentifier) {
            s.text = quoteIdentifier(s.text.mid(1, s.text.size() - (s.text.endsWith(QLatin1Char(']')) ? 2 : 1)));
            s.kind = sqltext::Segment::Kind::QuotedIdentifier;
        } else if (s.kind == sqltext::Segment::Kind::Code) {
            QString code = s.text;
            code.replace(hints, QString());
            code.replace(isNull, QStringLiteral("COALESCE("));
            code.replace(getDate, currentDateTime());
            QString out;
            qsizetype last = 0;
            auto it = crossDb.globalMatch(code);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                out += code.mid(last, m.capturedStart(0) - last);
                out += databaseQualifier(m.captured(1)) + QLatin1Char('.');
                last = m.capturedEnd(0);
            }
            out += code.mid(last);
            s.text = out;
        }
    }
    sql = sqltext::join(segments);

    if (!limit.isEmpty()) {
        // The limit goes after everything, ahead of a closing semicolon; on its own line so that a
        // trailing line comment cannot swallow it.
        qsizetype end = sql.size();
        while (end > 0 && (sql[end - 1].isSpace() || sql[end - 1] == QLatin1Char(';')))
            --end;
        sql = sql.left(end) + QStringLiteral("\nLIMIT ") + limit + sql.mid(end);
    }
    return sql;
}

} // namespace ek
