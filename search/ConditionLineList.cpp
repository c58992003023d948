#include "search/ConditionLineList.h"

#include "db/Error.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"

#include <QRegularExpression>

namespace ek {

bool ConditionLineList::replaceConditionLine(QStringList& lines, const QString& condition)
{
    const int at = sqlroutines::whereLineIndex(lines);
    if (at < 0 || at + 1 >= lines.size())
        return false;
    lines[at + 1] = condition;
    return true;
}

QString ConditionLineList::applyResultsLimit(const QString& firstLine, int resultsLimit)
{
    // Leading blanks would shift the word SELECT away from where the edits expect it.
    qsizetype start = 0;
    while (start < firstLine.size() && firstLine[start].isSpace())
        ++start;
    QString l = firstLine.mid(start);
    // TOP must follow DISTINCT: the edits work on what comes after "SELECT DISTINCT" as they would on
    // what comes after "SELECT", so a distinct list is limited instead of made invalid.
    static const QRegularExpression distinct(QStringLiteral("^SELECT\\s+DISTINCT(?=\\s|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString head = QStringLiteral("SELECT");
    if (const QRegularExpressionMatch m = distinct.match(l); m.hasMatch()) {
        head = QStringLiteral("SELECT DISTINCT");
        l = QStringLiteral("SELECT") + l.mid(m.capturedLength());
    }
    const QString t = l.trimmed().toUpper();
    if (resultsLimit > 0 && t.startsWith(QLatin1String("SELECT")) && !t.startsWith(QLatin1String("SELECT TOP")))
        return head + QStringLiteral(" TOP ") + QString::number(resultsLimit) + QStringLiteral(" ") + l.mid(6);
    if (resultsLimit <= 0 && t.startsWith(QLatin1String("SELECT TOP"))) {
        const QString padded = l + QStringLiteral(" ");
        const qsizetype blank = padded.indexOf(u' ', 11);
        return head + QStringLiteral(" ") + l.mid(blank + 1);
    }
    return firstLine;
}

void ConditionLineList::setLines(const QStringList& lines)
{
    // A statement given its own text again would be closed for nothing.
    if (lines != m_query.sql())
        m_query.setSql(lines);
}

void ConditionLineList::setCondition(const QString& condition)
{
    QStringList lines = m_query.sql();
    if (!replaceConditionLine(lines, condition))
        throw Error(QStringLiteral("The search statement has no condition line after a line reading WHERE."));
    setLines(lines);
}

void ConditionLineList::setRowLimit(int rows)
{
    QStringList lines = m_query.sql();
    if (lines.isEmpty())
        return;
    lines[0] = applyResultsLimit(lines[0], rows);
    setLines(lines);
}

void ConditionLineList::setOrder(const QString& orderBy)
{
    if (!sqlroutines::sameOrderBy(m_query.orderBy(), orderBy))
        m_query.setOrderBy(orderBy);
}

void ConditionLineList::run()
{
    m_query.close();
    m_query.open();
}

} // namespace ek
