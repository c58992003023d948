#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ek::sqltext {

// A piece of SQL text as the engines see it: code that may be rewritten, and pieces whose content
// must never be touched (string literals, quoted identifiers, comments).
struct Segment
{
    enum class Kind { Code, StringLiteral, QuotedIdentifier, BracketIdentifier, Comment };
    Kind kind;
    QString text; // complete, with its quotes or comment markers
};

QVector<Segment> split(const QString& sql);
QString join(const QVector<Segment>& segments);

// Applies `rewrite` to the code pieces only, leaving literals, quoted names and comments intact.
template <typename F> QString rewriteCode(const QString& sql, F rewrite)
{
    QVector<Segment> segments = split(sql);
    for (Segment& s : segments)
        if (s.kind == Segment::Kind::Code)
            s.text = rewrite(s.text);
    return join(segments);
}

// A statement with its ":Name" references replaced by positional "?" markers, and the names in the
// order they occur (a name used twice appears twice). "::" (a PostgreSQL cast) is not a parameter.
struct PositionalSql
{
    QString sql;
    QStringList names;
};
PositionalSql toPositional(const QString& sql);

// Replaces every ":Name" reference outside literals and comments by replacement(name).
QString replaceParameters(const QString& sql, const std::function<QString(const QString& name)>& replacement);

// The distinct parameter names of a statement, in order of first use.
QStringList parameterNames(const QString& sql);

// Replaces "&Name" macro references outside literals by their values; unknown macros become empty,
// as a macro without a value expands to nothing.
QString expandMacros(const QString& sql, const QHash<QString, QString>& macrosByUpperName);

// Where `pattern` matches in code at bracket depth 0 (not inside parentheses, literals or comments):
// the start and end of each match in `sql`, in order. Finds a statement's own clauses, e.g. its
// ORDER BY rather than one in a subquery.
struct Span
{
    qsizetype start;
    qsizetype end;
};
QVector<Span> topLevelMatches(const QString& sql, const QRegularExpression& pattern);

// Single quotes with inner quotes doubled: the one routine that puts a text value into SQL text.
QString quoted(const QString& value);
// A name in double quotes with inner quotes doubled, letter case kept: for names the program
// generates or has checked, never to let outside text through.
QString quotedIdentifier(const QString& name);

bool isIdentifierChar(QChar c);

} // namespace ek::sqltext
