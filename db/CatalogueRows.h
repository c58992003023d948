#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVector>

namespace ek {

class WdSqlDatabase;

// Statements on the engine's own catalogue (tables, columns, roles), run as written: no dialect
// translation, values bound by position. Raise DbError.
//
// Every row, each value as text.
QVector<QStringList> catalogueRows(WdSqlDatabase& db, const QString& sql, const QVariantList& values);
// The first value of every row.
QStringList catalogueColumn(WdSqlDatabase& db, const QString& sql, const QVariantList& values);

} // namespace ek
