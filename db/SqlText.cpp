/*
 * Splits SQL text into code pieces and pieces that are never to be changed: string literals,
 * double-quoted and bracketed names, line and block comments. Every rewrite here is built on that
 * split, so parameter scanning, conversion to positional markers, macro expansion and top-level
 * pattern search only ever look at code pieces. Joining the pieces gives back the input unchanged,
 * so a rewrite keeps literals and comments exactly as written. replaceParameters, toPositional and
 * parameterNames all use the same scanParams, so they agree on what counts as a ":Name" reference.
 */
#include "db/SqlText.h"

namespace ek::sqltext {

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QVector<Segment> split(const QString& sql)
{
    QVector<Segment> out;
    QString code;
    // Runs of plain code collect in `code` and become one Code piece; flushing before each special
    // piece and at the end keeps the pieces in text order and never emits an empty Code piece.
    auto flushCode = [&] {
        if (!code.isEmpty()) {
            out.push_back({Segment::Kind::Code, code});
            code.clear();
        }
    };
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        // Emits sql[i, end) as one piece of the given kind and moves i past it.
        auto takeUntil = [&](Segment::Kind kind, qsizetype end) {
            flushCode();
            out.push_back({kind, sql.mid(i, end - i)});
            i = end;
        };
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Doubled quote characters inside stay part of the literal; an unclosed one runs to the end.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] != c) {
                    ++j;
                } else if (j + 1 < n && sql[j + 1] == c) {
                    // For 'it''s' the two quotes after "t" are skipped as a pair, and the quote
                    // after "s" closes the literal with j just past it.
                    j += 2;
                } else {
                    ++j;
                    break;
                }
            }
            takeUntil(c == QLatin1Char('\'') ? Segment::Kind::StringLiteral : Segment::Kind::QuotedIdentifier, j);
        } else if (c == QLatin1Char('[')) {
            // An unclosed bracket makes the rest of the text one bracketed name.
            const qsizetype close = sql.indexOf(QLatin1Char(']'), i + 1);
            takeUntil(Segment::Kind::BracketIdentifier, close < 0 ? n : close + 1);
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The comment stops before the newline, so the newline stays in the following code
            // piece and the next line is still scanned as code.
            const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
            takeUntil(Segment::Kind::Comment, eol < 0 ? n : eol);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            takeUntil(Segment::Kind::Comment, close < 0 ? n : close + 2);
        } else {
            code += c;
            ++i;
        }
    }
    flushCode();
    return out;
}

QString join(const QVector<Segment>& segments)
{
    QString out;
    for (const Segment& s : segments)
        out += s.text;
    return out;
}

namespace {

// Calls onParam(start, length, name) for every ":Name" reference in a code piece.
template <typename F> void scanParams(const QString& code, F onParam)
{
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (code[i] != QLatin1Char(':'))
            continue;
        // Both colons of "::" are skipped, so neither can start a reference.
        if (i + 1 < n && code[i + 1] == QLatin1Char(':')) {
            ++i; // a "::" cast
            continue;
        }
        // A colon glued to a word or digit, as in "12:30", does not start a reference.
        if (i > 0 && (isIdentifierChar(code[i - 1]) || code[i - 1] == QLatin1Char(':')))
            continue;
        qsizetype j = i + 1;
        while (j < n && isIdentifierChar(code[j]))
            ++j;
        // A colon with no identifier character after it is plain punctuation.
        if (j == i + 1)
            continue;
        onParam(i, j - i, code.mid(i + 1, j - i - 1));
        i = j - 1;
    }
}

} // namespace

PositionalSql toPositional(const QString& sql)
{
    PositionalSql result;
    // Each reference becomes "?" and its name is appended in order of use, so "a = :Id or b = :Id"
    // gives "a = ? or b = ?" with names Id, Id.
    result.sql = replaceParameters(sql, [&](const QString& name) {
        result.names << name;
        return QStringLiteral("?");
    });
    return result;
}

QString replaceParameters(const QString& sql, const std::function<QString(const QString& name)>& replacement)
{
    return rewriteCode(sql, [&](const QString& code) {
        QString out;
        // `last` marks how much of the code piece has been copied; text between references is
        // copied unchanged.
        qsizetype last = 0;
        scanParams(code, [&](qsizetype start, qsizetype length, const QString& name) {
            out += code.mid(last, start - last);
            out += replacement(name);
            last = start + length;
        });
        out += code.mid(last);
        return out;
    });
}

QStringList parameterNames(const QString& sql)
{
    QStringList names;
    for (const Segment& s : split(sql)) {
        if (s.kind != Segment::Kind::Code)
            continue;
        scanParams(s.text, [&](qsizetype, qsizetype, const QString& name) {
            // Names are compared without letter case and the first spelling is kept, so :Id then
            // :ID yields the single name "Id".
            for (const QString& known : names)
                if (known.compare(name, Qt::CaseInsensitive) == 0)
                    return;
            names << name;
        });
    }
    return names;
}

QString expandMacros(const QString& sql, const QHash<QString, QString>& macrosByUpperName)
{
    return rewriteCode(sql, [&](const QString& code) {
        QString out;
        const qsizetype n = code.size();
        for (qsizetype i = 0; i < n; ++i) {
            // Only "&" followed by a letter or underscore starts a macro, so "&&" and "& 1" stay
            // as they are; the name is upper-cased for the lookup and QHash::value gives an empty
            // string for an unknown one.
            if (code[i] == QLatin1Char('&') && i + 1 < n && (code[i + 1].isLetter() || code[i + 1] == QLatin1Char('_'))) {
                qsizetype j = i + 1;
                while (j < n && isIdentifierChar(code[j]))
                    ++j;
                out += macrosByUpperName.value(code.mid(i + 1, j - i - 1).toUpper());
                i = j - 1;
            } else {
                out += code[i];
            }
        }
        return out;
    });
}

QVector<Span> topLevelMatches(const QString& sql, const QRegularExpression& pattern)
{
    QVector<Span> found;
    qsizetype offset = 0;
    // Depth carries across pieces; only Code pieces change it, so parentheses inside literals or
    // comments are not counted.
    int depth = 0;
    for (const Segment& s : split(sql)) {
        if (s.kind == Segment::Kind::Code) {
            qsizetype scanned = 0;
            auto it = pattern.globalMatch(s.text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                // A match is judged by the parentheses before its start: in "SELECT (SELECT x
                // ORDER BY y) ORDER BY z" the first ORDER BY is at depth 1 and skipped, the second
                // at depth 0 is kept.
                for (; scanned < m.capturedStart(0); ++scanned)
                    depth += s.text[scanned] == QLatin1Char('(') ? 1 : s.text[scanned] == QLatin1Char(')') ? -1 : 0;
                if (depth == 0)
                    found.push_back(Span{offset + m.capturedStart(0), offset + m.capturedEnd(0)});
            }
            // The rest of the piece is counted so the depth is right when the next code piece
            // begins.
            for (; scanned < s.text.size(); ++scanned)
                depth += s.text[scanned] == QLatin1Char('(') ? 1 : s.text[scanned] == QLatin1Char(')') ? -1 : 0;
        }
        // Every piece's length is added, so spans are positions in the whole `sql`.
        offset += s.text.size();
    }
    return found;
}

QString quotedIdentifier(const QString& name)
{
    // For the name a"b this gives "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

QString quoted(const QString& value)
{
    QString doubled = value;
    // O'Brien becomes 'O''Brien'.
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

} // namespace ek::sqltext
