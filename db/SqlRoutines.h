#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ek {

class DataSet;
class WdMSQuery;
class WdMSTable;
class WdSqlDatabase;

// Routines that edit statements at run time: the ORDER BY list for sorting, the condition line after
// a line reading "WHERE" for filtering; reopening while keeping the user's place; one-value lookups.
namespace sqlroutines {

QString toggleOrderByTerm(const QString& term);
QString toggleOrderBy(const QString& orderBy);
QString stripSortDirection(const QString& term);
QString mergeOrderBy(const QString& first, const QString& second);

// Whether two ORDER BY lists are the same, blanks and letter case ignored.
bool sameOrderBy(const QString& first, const QString& second);
// Sets the ORDER BY where it differs (blanks and letter case ignored) and reopens what was open.
void setOrderByIfChanged(const QList<WdMSQuery*>& queries, const QString& orderBy);
void setOrderByIfChangedSingle(WdMSQuery& query, const QString& orderBy);
void setTableOrder(WdMSTable& table, const QString& fields);

// Closes each dataset, sets the parameters (one name: `value`; several ";"- or ","-separated
// names: element i of the list `value`), opens it again. A failure names the dataset.
void reopenWithParams(const QList<DataSet*>& dataSets, const QString& names, const QVariant& value);
void reopenWithParam(DataSet& dataSet, const QString& names, const QVariant& value);

// Reopens (with new SQL text when given) and returns to the row with the same UniqueKey.
void refreshKeepPosition(WdMSQuery& query, bool forceOpen, const QString& newSql = {});
void refreshKeepPosition(WdMSQuery& query);

// The index of the first line reading "WHERE" (blanks and letter case aside), -1 when there is none.
int whereLineIndex(const QStringList& lines);
QString getWhereLine(const WdMSQuery& query);
void replaceWhereLine(WdMSQuery& query, const QString& condition);

// A literal for a value in SQL text: numbers with a "." decimal point whatever the locale, dates in
// ISO form, flags as 1/0, NULL for no value, everything else quoted by the one quoting routine.
QString sqlLiteral(const QVariant& value);
// Each whole ":Name" parameter reference outside literals and comments replaced by its value's literal.
QString inlineParams(const WdMSQuery& query, const QString& text = {});
// The WHERE clause of the query's final SQL with parameter values inlined.
QString getInlinedWhereClause(const WdMSQuery& query);
// The WHERE clause of a statement: the text after its top-level WHERE up to the next clause.
QString whereClauseOf(const QString& sql);

// The first column of the first row of a statement run with positional values (null when no row,
// invalid when the statement returns no columns).
QVariant lookupValue(WdSqlDatabase& connection, const QString& sql, const QVariantList& values = {});

} // namespace sqlroutines
} // namespace ek
