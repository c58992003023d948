#pragma once

#include <QString>
#include <QStringList>

// Small text helpers the data modules and reports share.
namespace ek::text {

enum class CaseMode { None = 0, Upper = 1, Lower = 2 };

// Clears `list` and adds the pieces between any of the delimiter characters; the number of pieces.
int splitText(const QString& text, const QString& delimiters, QStringList& list, CaseMode mode = CaseMode::None,
              bool trim = false);
// Joins the items; a separator is added only after a non-empty accumulated text.
QString joinText(const QStringList& list, const QString& separator);

// The trimmed text right-aligned in `width` characters (cut from the left when longer).
QString padLeftToWidth(const QString& text, int width);
QString repeatText(const QString& text, int count);
// n blanks, at least one.
QString spaceString(int n);
// Whole years from the first date to the second, 0 when the second is earlier. Dates are text in the
// workstation's short date format (or ISO form); a text that is no date raises an error.
int yearsBetween(const QString& earlier, const QString& later);

} // namespace ek::text
