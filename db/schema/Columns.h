#pragma once

#include "db/Schema.h"

// Short builders for the table descriptions. Searchable text compares without regard to case;
// columns that hold keys or codes matched against keys compare exactly, so that a join on them can
// use the key's index on SQLite (a NOCASE column compared with a BINARY index cannot).
namespace ek::schema::col {

inline ColumnDef text(const QString& name, int width)
{
    return ColumnDef{.name = name, .type = ColumnType::Text, .width = width};
}

inline ColumnDef exactText(const QString& name, int width)
{
    return ColumnDef{.name = name, .type = ColumnType::Text, .width = width, .caseInsensitive = false};
}

// A reference to another row's UniqueKey.
inline ColumnDef key(const QString& name)
{
    return exactText(name, 22);
}

// The row's own key.
inline ColumnDef uniqueKey(const QString& name = QStringLiteral("UniqueKey"))
{
    return ColumnDef{.name = name, .type = ColumnType::Text, .width = 22, .notNull = true, .caseInsensitive = false};
}

inline ColumnDef memo(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Memo};
}

inline ColumnDef integer(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Integer};
}

inline ColumnDef bigInt(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::BigInt};
}

// Numbered by the server on insert.
inline ColumnDef identity(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Identity, .notNull = true};
}

// 0/1, never null, so that "= 0" finds every row that is not "= 1".
inline ColumnDef flag(const QString& name, bool on = false)
{
    return ColumnDef{.name = name, .type = ColumnType::Flag, .notNull = true,
                     .defaultValue = on ? QStringLiteral("1") : QStringLiteral("0")};
}

// A flag that is left unwritten (null) on purpose in some rows.
inline ColumnDef nullableFlag(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Flag};
}

inline ColumnDef real(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Float};
}

inline ColumnDef currency(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Currency};
}

inline ColumnDef dateTime(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::DateTime};
}

inline ColumnDef image(const QString& name)
{
    return ColumnDef{.name = name, .type = ColumnType::Image};
}

inline ColumnDef notNull(ColumnDef column)
{
    column.notNull = true;
    return column;
}

inline ColumnDef withDefault(ColumnDef column, const QString& sqlLiteral)
{
    column.defaultValue = sqlLiteral;
    return column;
}

inline IndexDef index(const QString& name, const QStringList& columns)
{
    return IndexDef{.name = name, .columns = columns};
}

// For searches and sorts that ignore letter case (IndexDef::caseless).
inline IndexDef caselessIndex(const QString& name, const QStringList& columns)
{
    return IndexDef{.name = name, .columns = columns, .caseless = true};
}

// The case-ignoring companion of an exact index on the same columns, where text compares exactly;
// where text columns ignore letter case by themselves the exact index serves both.
inline IndexDef caselessCompanion(const QString& name, const QStringList& columns)
{
    return IndexDef{.name = name, .columns = columns, .caseless = true, .whereTextIsExact = true};
}

inline IndexDef uniqueIndex(const QString& name, const QStringList& columns)
{
    return IndexDef{.name = name, .columns = columns, .unique = true};
}

// Unique without regard to letter case: through the columns where they ignore it (SQLite's NOCASE),
// on their upper-cased values elsewhere. Serves the case-ignoring lookups too.
inline IndexDef caselessUniqueIndex(const QString& name, const QStringList& columns)
{
    return IndexDef{.name = name, .columns = columns, .unique = true, .caseless = true};
}

// The case-ignoring uniqueness beside an exact key or index of the same columns, where text compares
// exactly; where text columns ignore letter case by themselves the exact one is that already.
inline IndexDef caselessUniqueCompanion(const QString& name, const QStringList& columns)
{
    return IndexDef{.name = name, .columns = columns, .unique = true, .caseless = true, .whereTextIsExact = true};
}

} // namespace ek::schema::col
