/*
 * Formats a DbError for logs as its message, then its statement and its bound values when present,
 * writing each null value as NULL.
 */
#include "db/Error.h"

#include <QStringList>

namespace ek {

QString DbError::details() const
{
    QStringList lines{message()};
    if (!m_sql.isEmpty())
        lines << QStringLiteral("SQL: ") + m_sql;
    if (!m_values.isEmpty()) {
        QStringList shown;
        for (const QVariant& v : m_values)
            shown << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        lines << QStringLiteral("Values: ") + shown.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ek
