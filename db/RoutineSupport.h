#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// Small helpers the server routines share; not part of their interface.
namespace ek::routines::detail {

// A date-time read from either engine: a QDateTime, or the ISO text SQLite keeps.
inline QDateTime dateTimeValue(const QVariant& value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
            text[10] = QLatin1Char('T');
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(text, Qt::ISODate);
        if (!parsed.isValid())
            parsed = QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime(0, 0));
        return parsed;
    }
    return value.toDateTime();
}

inline QDate dateValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    const QDateTime dt = dateTimeValue(value);
    return dt.isValid() ? dt.date() : QDate();
}

// A flag column: 0/1 on either engine, null read as `whenNull`.
inline bool flagValue(const QVariant& value, bool whenNull = false)
{
    return value.isNull() ? whenNull : value.toBool();
}

// Text cut to a column's width, so that a long input never fails on a strict engine.
inline QString fitted(const QString& text, int width)
{
    return text.left(width);
}

} // namespace ek::routines::detail
