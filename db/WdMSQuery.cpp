/*
 * Wraps SQL text held as lines in a dataset. Every change to the lines or macros closes the
 * dataset and works out the parameter names again from the macro-expanded text. The ORDER BY
 * helpers edit only the statement's top-level clause in the unexpanded text and store the result
 * back through setSql. WdMSTable builds its own SELECT from a table name and a field list that
 * beforeOpenCheck checks first.
 */
#include "db/WdMSQuery.h"

#include "db/Error.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QRegularExpression>
#include <optional>

namespace ek {

namespace {

using sqltext::Segment;

// Compiled once; the word boundaries stop matches inside longer words, and any whitespace, a line
// break included, may separate ORDER from BY.
const QRegularExpression& orderByKeyword()
{
    static const QRegularExpression re(QStringLiteral(R"(\bORDER\s+BY\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The statement's own ORDER BY: the last one at bracket depth 0, or none.
std::optional<sqltext::Span> statementOrderBy(const QString& sql)
{
    const QVector<sqltext::Span> found = sqltext::topLevelMatches(sql, orderByKeyword());
    if (found.isEmpty())
        return std::nullopt;
    return found.last();
}

// Where the text of a clause ends: before trailing comments, blanks and a closing semicolon.
qsizetype clauseEnd(const QString& sql, qsizetype from)
{
    const QVector<Segment> segments = sqltext::split(sql.mid(from));
    qsizetype end = 0;
    qsizetype offset = 0;
    // Comments are skipped, so end stays after the last code or literal text; for the tail " name
    // DESC; -- x" the code segment trims to 10 characters and the result is from + 10.
    for (const Segment& s : segments) {
        if (s.kind == Segment::Kind::Code) {
            qsizetype last = s.text.size();
            while (last > 0 && (s.text[last - 1].isSpace() || s.text[last - 1] == QLatin1Char(';')))
                --last;
            if (last > 0)
                end = offset + last;
        } else if (s.kind != Segment::Kind::Comment) {
            end = offset + s.text.size();
        }
        offset += s.text.size();
    }
    return from + end;
}

} // namespace

WdMSQuery::WdMSQuery(QObject* parent) : DataSet(parent) {}

WdMSQuery::WdMSQuery(WdSqlDatabase* connection, const QStringList& sqlLines, QObject* parent)
    : DataSet(parent)
{
    setConnection(connection);
    setSql(sqlLines);
}

void WdMSQuery::setSql(const QStringList& lines)
{
    // Closing comes first, so the dataset never stays open on a statement other than the one it
    // ran.
    close();
    m_sql = lines;
    syncParams();
}

void WdMSQuery::setMacro(const QString& name, const QString& value)
{
    close();
    m_macros.insert(name.toUpper(), value);
    syncParams();
}

void WdMSQuery::syncParams()
{
    // Names come from the expanded text, so a parameter that appears only in a macro's value is
    // counted.
    m_params.syncNames(sqltext::parameterNames(finalSql()));
}

QString WdMSQuery::finalSql() const
{
    return sqltext::expandMacros(m_sql.join(QLatin1Char('\n')), m_macros);
}

QString WdMSQuery::orderBy() const
{
    const QString text = sqlText();
    const std::optional<sqltext::Span> clause = statementOrderBy(text);
    if (!clause)
        return {};
    // Works on the unexpanded text; for "ORDER BY  a,\n b DESC;" this returns "a, b DESC".
    return text.mid(clause->end, clauseEnd(text, clause->end) - clause->end).simplified();
}

void WdMSQuery::setOrderBy(const QString& orderBy)
{
    QString text = sqlText();
    const QString list = orderBy.trimmed();
    if (const std::optional<sqltext::Span> clause = statementOrderBy(text)) {
        // Only the clause itself changes; the lines before it and anything after it stay as they are.
        qsizetype start = clause->start;
        // When the clause is removed, the blanks before it go too, so no stray line break or space
        // is left where it stood.
        if (list.isEmpty())
            while (start > 0 && text[start - 1].isSpace())
                --start;
        // The span stops at clauseEnd, so trailing comments and a closing semicolon stay after the
        // new clause.
        text.replace(start, clauseEnd(text, clause->end) - start,
                     list.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + list);
    } else if (!list.isEmpty()) {
        text += QStringLiteral("\nORDER BY ") + list;
    }
    setSql(text.split(QLatin1Char('\n')));
}

QString WdMSQuery::updatingTable() const
{
    if (!m_updatingTable.isEmpty())
        return m_updatingTable;
    static const QRegularExpression from(QStringLiteral(R"(\bFROM\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression name(QStringLiteral(
        R"(^\s*((?:\[[^\]]*\]|"[^"]*"|[A-Za-z_][\w$]*)(?:\.{1,2}(?:\[[^\]]*\]|"[^"]*"|[A-Za-z_][\w$]*))*))"));
    const QString sql = finalSql();
    const QVector<sqltext::Span> found = sqltext::topLevelMatches(sql, from);
    if (found.isEmpty())
        return {};
    // The name may be bracketed, double-quoted or bare parts joined by one or two dots, so "FROM
    // [Cfg]..CfgType t" yields "[Cfg]..CfgType"; a bracket or other text right after FROM gives an
    // empty result.
    const QRegularExpressionMatch m = name.match(QStringView(sql).mid(found.first().end));
    return m.hasMatch() ? m.captured(1) : QString();
}

int WdMSQuery::execSql()
{
    if (!connection())
        throw DbError(QStringLiteral("%1: no connection").arg(displayName()));
    const sqltext::PositionalSql statement = sqltext::toPositional(finalSql());
    return connection()
        ->execPositional(statement.sql, params().positionalValues(statement.names, displayName()))
        .numRowsAffected();
}

void WdMSQuery::loaded() const
{
    // Any legacy setting changed from its default, autoLoadIndexDefs set to false included, makes
    // loading fail.
    if (!indexDefs.isEmpty() || !autoLoadIndexDefs || !indexName.isEmpty() || !tableName.isEmpty())
        throw DbError(
            QStringLiteral("TWdMSQuery '%1' must be converted to TWdMSSearchQuery").arg(objectName()));
}

// ---------------------------------------------------------------- WdMSTable

namespace {

const QRegularExpression& fieldSeparators()
{
    static const QRegularExpression re(QStringLiteral("[;,]"));
    return re;
}

} // namespace

void WdMSTable::setTableName(const QString& name)
{
    close();
    m_tableName = name;
}

void WdMSTable::setOrderFields(const QString& fields)
{
    close();
    m_orderFields = fields;
}

void WdMSTable::beforeOpenCheck()
{
    // Both names reach SQL text, so they must be plain identifiers ("Db..Table" for the table).
    static const QRegularExpression validName(
        QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*((\.|\.\.|\.dbo\.)[A-Za-z_][A-Za-z0-9_]*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Accepts one name, or two or three parts written "a.b", "a..b" or "a.dbo.b"; anything else is
    // refused before the dataset opens.
    if (!validName.match(m_tableName).hasMatch())
        throw DbError(QStringLiteral("%1: invalid table name '%2'").arg(displayName(), m_tableName));
    static const QRegularExpression validOrder(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\s+(ASC|DESC))?$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Each field is one name with an optional ASC or DESC; empty pieces between separators are
    // ignored, as selectStatement ignores them.
    for (const QString& f : m_orderFields.split(fieldSeparators(), Qt::SkipEmptyParts))
        if (!validOrder.match(f.trimmed()).hasMatch())
            throw DbError(QStringLiteral("%1: invalid order field '%2' for table %3")
                              .arg(displayName(), f.trimmed(), m_tableName));
}

QString WdMSTable::selectStatement() const
{
    QString sql = QStringLiteral("SELECT * FROM ") + m_tableName;
    QStringList order;
    // For "Name;Id DESC" on table T this yields "SELECT * FROM T ORDER BY Name, Id DESC".
    for (const QString& f : m_orderFields.split(fieldSeparators(), Qt::SkipEmptyParts))
        order << f.trimmed();
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

} // namespace ek
