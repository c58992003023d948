#include "db/WdMSQuery.h"

#include "db/Error.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QRegularExpression>

namespace ek {

namespace {

// Position of the last "ORDER BY" at bracket depth 0 outside literals and comments, or -1.
qsizetype findTopLevelOrderBy(const QString& sql)
{
    static const QRegularExpression orderBy(QStringLiteral(R"(\bORDER\s+BY\b)"), QRegularExpression::CaseInsensitiveOption);
    qsizetype found = -1;
    qsizetype offset = 0;
    int depth = 0;
    for (const sqltext::Segment& s : sqltext::split(sql)) {
        if (s.kind == sqltext::Segment::Kind::Code) {
            // Track depth character by character; a match counts only where the depth is zero.
            auto it = orderBy.globalMatch(s.text);
            QVector<qsizetype> matches;
            while (it.hasNext())
                matches << it.next().capturedStart(0);
            qsizetype next = 0;
            for (qsizetype i = 0; i < s.text.size(); ++i) {
                if (next < matches.size() && matches[next] == i) {
                    if (depth == 0)
                        found = offset + i;
                    ++next;
                }
                if (s.text[i] == QLatin1Char('('))
                    ++depth;
                else if (s.text[i] == QLatin1Char(')'))
                    --depth;
            }
        }
        offset += s.text.size();
    }
    return found;
}

} // namespace

WdMSQuery::WdMSQuery(QObject* parent) : DataSet(parent) {}

WdMSQuery::WdMSQuery(WdSqlDatabase* connection, const QStringList& sqlLines, QObject* parent) : DataSet(parent)
{
    setConnection(connection);
    setSql(sqlLines);
}

void WdMSQuery::setSql(const QStringList& lines)
{
    if (isActive())
        close();
    m_sql = lines;
    m_params.syncNames(sqltext::parameterNames(sqltext::expandMacros(lines.join(QLatin1Char('\n')), m_macros)));
}

void WdMSQuery::setMacro(const QString& name, const QString& value)
{
    if (isActive())
        close();
    m_macros.insert(name.toUpper(), value);
}

QString WdMSQuery::finalSql() const
{
    return sqltext::expandMacros(m_sql.join(QLatin1Char('\n')), m_macros);
}

QString WdMSQuery::orderBy() const
{
    const QString text = m_sql.join(QLatin1Char('\n'));
    const qsizetype at = findTopLevelOrderBy(text);
    if (at < 0)
        return {};
    static const QRegularExpression head(QStringLiteral(R"(^ORDER\s+BY\s*)"), QRegularExpression::CaseInsensitiveOption);
    QString rest = text.mid(at);
    rest.remove(head);
    return rest.simplified();
}

void WdMSQuery::setOrderBy(const QString& orderBy)
{
    QString text = m_sql.join(QLatin1Char('\n'));
    const qsizetype at = findTopLevelOrderBy(text);
    if (at >= 0) {
        text = text.left(at);
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char(' ')))
            text.chop(1);
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!orderBy.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + orderBy.trimmed();
    setSql(lines);
}

QString WdMSQuery::updatingTable() const
{
    if (!m_updatingTable.isEmpty())
        return m_updatingTable;
    // The first name after the first top-level FROM.
    static const QRegularExpression from(QStringLiteral(R"(\bFROM\s+((?:\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_]*)(?:\.{1,2}(?:\[[^\]]+\]|[A-Za-z_][A-Za-z0-9_]*))*))"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString code = sqltext::rewriteCode(finalSql(), [](const QString& c) { return c; });
    const QRegularExpressionMatch m = from.match(code);
    return m.hasMatch() ? m.captured(1) : QString();
}

int WdMSQuery::execSql()
{
    if (!connection())
        throw DbError(QStringLiteral("%1: no connection").arg(objectName()));
    const sqltext::PositionalSql positional = sqltext::toPositional(finalSql());
    QVariantList values;
    for (const QString& name : positional.names) {
        const Param* p = params().find(name);
        values << (p ? p->value : QVariant());
    }
    return connection()->execPositional(positional.sql, values).numRowsAffected();
}

void WdMSQuery::loaded() const
{
    if (!indexDefs.isEmpty() || !autoLoadIndexDefs || !indexName.isEmpty() || !tableName.isEmpty())
        throw DbError(QStringLiteral("TWdMSQuery '%1' must be converted to TWdMSSearchQuery").arg(objectName()));
}

void WdMSTable::setTableName(const QString& name)
{
    if (isActive())
        close();
    m_tableName = name;
}

void WdMSTable::setOrderFields(const QString& fields)
{
    if (isActive())
        close();
    m_orderFields = fields;
}

void WdMSTable::beforeOpenCheck()
{
    static const QRegularExpression validName(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.{1,2}[A-Za-z_][A-Za-z0-9_]*)?$)"));
    if (!validName.match(m_tableName).hasMatch())
        throw DbError(QStringLiteral("Invalid table name '%1'").arg(m_tableName));
    static const QRegularExpression validOrder(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\s+(ASC|DESC))?$)"), QRegularExpression::CaseInsensitiveOption);
    for (const QString& f : m_orderFields.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        if (!validOrder.match(f.trimmed()).hasMatch())
            throw DbError(QStringLiteral("Invalid order field '%1' for table %2").arg(f.trimmed(), m_tableName));
}

QString WdMSTable::selectStatement() const
{
    QString sql = QStringLiteral("SELECT * FROM ") + m_tableName;
    QStringList order;
    for (const QString& f : m_orderFields.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        order << f.trimmed();
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

} // namespace ek
