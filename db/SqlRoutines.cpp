/*
 * Helpers for datasets built on WdMSQuery: they edit ORDER BY lists (flip directions, merge,
 * compare), reopen queries and datasets after a change of sort order, parameters or the condition
 * line that follows a lone WHERE line, and write a query's WHERE clause out with its parameters as
 * literals. Every reopen keeps a query's state: a query that was closed stays closed unless forced
 * open. refreshKeepPosition is the common path for a changed statement. It remembers the current
 * row's UniqueKey, reopens the query and moves back to that row. lookupValue runs a one-off
 * read-only statement for a single value.
 */
#include "db/SqlRoutines.h"

#include "db/BusyCursor.h"
#include "db/Error.h"
#include "db/SqlText.h"
#include "db/TextRoutines.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ek::sqlroutines {

namespace {

qsizetype indexOfIgnoringCase(const QString& text, const QString& what)
{
    return text.indexOf(what, 0, Qt::CaseInsensitive);
}

QString replaceFirstIgnoringCase(const QString& text, const QString& what, const QString& with)
{
    const qsizetype at = indexOfIgnoringCase(text, what);
    return at < 0 ? text : text.left(at) + with + text.mid(at + what.size());
}

QStringList orderTerms(const QString& orderBy)
{
    QStringList terms;
    text::splitText(orderBy, QStringLiteral(","), terms, text::CaseMode::Upper, true);
    return terms;
}

// Drops every space, tab and line break and upper-cases the rest. For example, "a, b desc" and
// "A,B  DESC" both become "A,BDESC" and so count as the same order.
QString normalizedOrderBy(const QString& orderBy)
{
    QString s = orderBy;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char('\t'));
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s.toUpper().trimmed();
}

} // namespace

// A WHERE must stand alone on its line, in any case and with any surrounding spaces; the condition
// is the line after it. Returns -1 when there is no such line.
int whereLineIndex(const QStringList& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// "Name" becomes "Name DESC", "Name ASC" becomes "Name DESC" and "Name DESC" becomes "Name ASC".
QString toggleOrderByTerm(const QString& term)
{
    if (!term.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
        if (!term.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive))
            return term + QStringLiteral(" DESC");
        return replaceFirstIgnoringCase(term, QStringLiteral(" ASC"), QStringLiteral(" DESC"));
    }
    return replaceFirstIgnoringCase(term, QStringLiteral(" DESC"), QStringLiteral(" ASC"));
}

QString toggleOrderBy(const QString& orderBy)
{
    QStringList terms = orderTerms(orderBy);
    for (QString& t : terms)
        t = toggleOrderByTerm(t);
    return terms.join(QLatin1Char(','));
}

// Removes the first " ASC" and then the first " DESC", so "Name DESC" becomes "Name".
QString stripSortDirection(const QString& term)
{
    return replaceFirstIgnoringCase(replaceFirstIgnoringCase(term, QStringLiteral(" ASC"), QString()),
                                    QStringLiteral(" DESC"), QString());
}

// Keeps all of the first list, then appends each term of the second whose column is not already in
// the first, whatever the direction. For example, with first "A DESC,B" and second "B DESC,C", "B
// DESC" is skipped and C is added.
QString mergeOrderBy(const QString& first, const QString& second)
{
    QStringList merged = orderTerms(first);
    QStringList strippedFirst;
    for (const QString& t : merged)
        strippedFirst << stripSortDirection(t);
    for (const QString& t : orderTerms(second))
        if (!strippedFirst.contains(stripSortDirection(t)))
            merged << t;
    return merged.join(QLatin1Char(','));
}

bool sameOrderBy(const QString& first, const QString& second)
{
    return normalizedOrderBy(first) == normalizedOrderBy(second);
}

// Reopens only a query that was active; a closed query just takes the new order for its next open.
void setOrderByIfChangedSingle(WdMSQuery& query, const QString& orderBy)
{
    if (sameOrderBy(query.orderBy(), orderBy))
        return;
    const bool wasOpen = query.isActive();
    query.setOrderBy(orderBy);
    if (wasOpen)
        query.open();
}

void setOrderByIfChanged(const QList<WdMSQuery*>& queries, const QString& orderBy)
{
    for (WdMSQuery* q : queries)
        setOrderByIfChangedSingle(*q, orderBy);
}

void setTableOrder(WdMSTable& table, const QString& fields)
{
    const bool wasOpen = table.isActive();
    table.setOrderFields(fields);
    if (wasOpen)
        table.open();
}

// Names may be separated by ';' or ','. With one name the value is assigned as it is. With
// several, the value is read as a list by position, and a name with no list entry gets a null
// QVariant. On an Error the dataset's objectName is appended to the message and the error is
// rethrown. Datasets after the failing one are left as they were.
void reopenWithParams(const QList<DataSet*>& dataSets, const QString& names, const QVariant& value)
{
    BusyCursor busy;
    QStringList list;
    text::splitText(QString(names).replace(QLatin1Char(';'), QLatin1Char(',')), QStringLiteral(","), list,
                    text::CaseMode::None, true);
    for (DataSet* ds : dataSets) {
        try {
            ds->close();
            if (list.size() == 1) {
                ds->paramByName(list.first()).value = value;
            } else {
                const QVariantList values = value.toList();
                for (int i = 0; i < list.size(); ++i)
                    ds->paramByName(list[i]).value = i < values.size() ? values[i] : QVariant();
            }
            ds->open();
        } catch (Error& e) {
            e.appendToMessage(QStringLiteral("\nDataSet: ") + ds->objectName());
            throw;
        }
    }
}

void reopenWithParam(DataSet& dataSet, const QString& names, const QVariant& value)
{
    reopenWithParams({&dataSet}, names, value);
}

// The row is found again only when the query was open, has a UniqueKey field before and after the
// change, and the key is not null. Otherwise the query reopens on its first row.
void refreshKeepPosition(WdMSQuery& query, bool forceOpen, const QString& newSql)
{
    BusyCursor busy;
    QVariant key;
    const bool wasOpen = query.isActive();
    if (wasOpen && query.hasField(QStringLiteral("UniqueKey")))
        key = query.value(QStringLiteral("UniqueKey"));
    query.close();
    if (!newSql.isEmpty())
        query.setSqlText(newSql);
    if (wasOpen || forceOpen)
        query.open();
    if (!key.isNull() && query.isActive() && query.hasField(QStringLiteral("UniqueKey")))
        query.locate(QStringLiteral("UniqueKey"), key);
}

void refreshKeepPosition(WdMSQuery& query)
{
    refreshKeepPosition(query, false);
}

// Empty when there is no lone WHERE line, or when that line is the last one.
QString getWhereLine(const WdMSQuery& query)
{
    const QStringList& lines = query.sql();
    const int at = whereLineIndex(lines);
    return at >= 0 && at + 1 < lines.size() ? lines[at + 1] : QString();
}

// Does nothing without a condition line, or when the new condition equals the old one apart from
// letter case and surrounding spaces. In those cases there is no reopen and the position is not
// disturbed.
void replaceWhereLine(WdMSQuery& query, const QString& condition)
{
    QStringList lines = query.sql();
    const int at = whereLineIndex(lines);
    if (at < 0 || at + 1 >= lines.size())
        return;
    if (lines[at + 1].trimmed().toUpper() == condition.trimmed().toUpper())
        return;
    lines[at + 1] = condition;
    refreshKeepPosition(query, false, lines.join(QLatin1Char('\n')));
}

// Null or invalid becomes NULL and booleans become 1/0. Doubles use 17 significant digits so the
// value reads back exactly. Dates are ISO text, and date-times are written to whole seconds.
QString sqlLiteral(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // QString::number never uses the locale's decimal separator.
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return sqltext::quoted(value.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime:
        return sqltext::quoted(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default:
        return sqltext::quoted(value.toString());
    }
}

// An empty text means the query's final SQL. A parameter the query does not have stays as ":name".
QString inlineParams(const WdMSQuery& query, const QString& text)
{
    const QString source = text.isEmpty() ? query.finalSql() : text;
    return sqltext::replaceParameters(source, [&](const QString& name) {
        const Param* p = query.params().find(name);
        return p ? sqlLiteral(p->value) : QLatin1Char(':') + name;
    });
}

// Only code segments are scanned, so keywords inside literals, quoted names and comments are
// ignored. The offset sums segment lengths, making offset + i a position in sql. For example,
// "SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C=1) ORDER BY A" gives "A IN (SELECT B FROM U
// WHERE C=1)". The inner WHERE sits at depth 1, so it neither starts nor ends the clause.
QString whereClauseOf(const QString& sql)
{
    // Walk the code at bracket depth 0: the first WHERE starts the clause, the next clause keyword ends it.
    static const QRegularExpression keyword(
        QStringLiteral(R"(\b(WHERE|GROUP\s+BY|HAVING|ORDER\s+BY|UNION|EXCEPT|INTERSECT|LIMIT|OFFSET|OPTION|FOR\s+UPDATE)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    qsizetype offset = 0;
    qsizetype start = -1;
    qsizetype end = sql.size();
    int depth = 0;
    for (const sqltext::Segment& s : sqltext::split(sql)) {
        if (s.kind == sqltext::Segment::Kind::Code) {
            for (qsizetype i = 0; i < s.text.size(); ++i) {
                const QChar c = s.text[i];
                if (c == QLatin1Char('('))
                    ++depth;
                else if (c == QLatin1Char(')'))
                    --depth;
                else if (depth == 0 && (i == 0 || !sqltext::isIdentifierChar(s.text[i - 1]))) {
                    const QRegularExpressionMatch m = keyword.match(s.text, i, QRegularExpression::NormalMatch,
                                                                    QRegularExpression::AnchorAtOffsetMatchOption);
                    if (!m.hasMatch())
                        continue;
                    const bool isWhere = m.captured(1).compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0;
                    if (start < 0 && isWhere) {
                        start = offset + m.capturedEnd(0);
                    } else if (start >= 0) {
                        end = offset + i;
                        return sql.mid(start, end - start).trimmed();
                    }
                    // Jumps past the matched keyword, so "GROUP BY" is not matched again part-way
                    // through.
                    i = m.capturedEnd(0) - 1;
                }
            }
        }
        offset += s.text.size();
    }
    // Without a closing keyword the clause runs to the end of the statement.
    return start < 0 ? QString() : sql.mid(start, end - start).trimmed();
}

QString getInlinedWhereClause(const WdMSQuery& query)
{
    return inlineParams(query, whereClauseOf(query.finalSql()));
}

// Values are bound to the parameters by position; surplus values or parameters are ignored. The
// result is an invalid QVariant when the statement returns no columns, and a null-valued QVariant
// when it returns no row. Otherwise it is the first column of the first row.
QVariant lookupValue(WdSqlDatabase& connection, const QString& sql, const QVariantList& values)
{
    WdMSQuery query(&connection, sql.split(QLatin1Char('\n')));
    query.setReadOnly(true);
    for (int i = 0; i < query.params().count() && i < values.size(); ++i)
        query.params()[i].value = values[i];
    query.open();
    if (query.fieldCount() == 0)
        return QVariant();
    if (query.isEmpty())
        return QVariant::fromValue(nullptr);
    return query.value(0);
}

} // namespace ek::sqlroutines
