#pragma once

#include "search/FilterTypes.h"

#include <QString>
#include <QStringList>

// The pieces of SQL a filter builds from what the user typed. Typed text only ever reaches SQL as
// the content of a quoted literal (or as a checked number), so it can never change the statement's
// shape; LIKE patterns escape the user's own wildcards so that they match literally.
namespace ek::filtersql {

// Longest value a search accepts.
constexpr int kMaxValueLength = 1000;
// The escape character of LIKE patterns built here; both engines accept it in an ESCAPE clause.
constexpr char16_t kLikeEscape = u'!';

// Refuses text a search cannot use: control characters (they also delimit saved searches) and
// overlong text. `title` names the field in the message.
void checkTypedText(const QString& title, const QString& text);

bool isNumber(const QString& text);

// The condition wrapped according to the null option; F is the field expression.
QString applyNullOption(FilterNullOption option, const QString& field, const QString& condition);

// A LIKE pattern in which the typed text matches itself: "%", "_" and the escape character are
// escaped. `escaped` tells whether the condition needs the ESCAPE clause: something was escaped, or
// the text holds a backslash, which only an explicit ESCAPE clause keeps literal on every engine.
QString escapeLike(const QString& typed, bool* escaped);
// " ESCAPE '!'" or empty.
QString escapeClause(bool escaped);

// The values of a typed list "A, 'B,C', 'O''BRIEN'": comma-separated, each either bare or a quoted
// literal with inner quotes doubled. Refuses unclosed quotes, text after a closing quote and an
// empty list.
QStringList parseValueList(const QString& title, const QString& text);

} // namespace ek::filtersql
