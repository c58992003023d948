#include "search/SubQueryFilterList.h"

namespace ek {

QString SubQueryFilterList::finalSql() const
{
    const QString c = listCondition();
    if (c.isEmpty())
        return {};
    // One line: the condition lands on the single line after WHERE, which later edits replace whole.
    QString text = sql.join(QLatin1Char(' '));
    // The condition is inserted in one pass so that text inside it is never taken for the marker.
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(QLatin1String("&Where"), from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        result += text.mid(from, at - from) + c;
        from = at + 6;
    }
    result += text.mid(from);
    return result.trimmed();
}

} // namespace ek
