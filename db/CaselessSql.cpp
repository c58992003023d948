#include "db/CaselessSql.h"

#include "db/SqlText.h"

#include <QSet>
#include <QVector>
#include <optional>

namespace ek::caselesssql {

namespace {

using sqltext::Segment;

struct Token
{
    enum class Kind { Word, Number, Param, Punct, Space, Literal, Quoted, Comment };
    Kind kind;
    QString text;
    QString before; // inserted in front of the token
    QString after;  // appended behind it
};

using Tokens = QVector<Token>;

void tokenizeCode(const QString& code, Tokens& out)
{
    const qsizetype n = code.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code[i];
        qsizetype j = i + 1;
        Token::Kind kind = Token::Kind::Punct;
        if (c.isSpace()) {
            while (j < n && code[j].isSpace())
                ++j;
            kind = Token::Kind::Space;
        } else if (c.isLetter() || c == u'_') {
            while (j < n && (sqltext::isIdentifierChar(code[j]) || code[j] == u'$'))
                ++j;
            kind = Token::Kind::Word;
        } else if (c.isDigit()) {
            while (j < n && (code[j].isDigit() || code[j] == u'.'))
                ++j;
            kind = Token::Kind::Number;
        } else if (c == u':' && j < n && code[j] == u':') {
            ++j; // a cast, not a parameter
        } else if (c == u':' && j < n && sqltext::isIdentifierChar(code[j])) {
            while (j < n && sqltext::isIdentifierChar(code[j]))
                ++j;
            kind = Token::Kind::Param;
        } else if (c == u'?') {
            kind = Token::Kind::Param; // a named parameter after the connection made it positional
        }
        out.append(Token{kind, code.mid(i, j - i), {}, {}});
        i = j;
    }
}

Tokens tokenize(const QString& sql)
{
    Tokens tokens;
    for (const Segment& s : sqltext::split(sql)) {
        switch (s.kind) {
        case Segment::Kind::Code:
            tokenizeCode(s.text, tokens);
            break;
        case Segment::Kind::StringLiteral:
            tokens.append(Token{Token::Kind::Literal, s.text, {}, {}});
            break;
        case Segment::Kind::QuotedIdentifier:
        case Segment::Kind::BracketIdentifier:
            tokens.append(Token{Token::Kind::Quoted, s.text, {}, {}});
            break;
        case Segment::Kind::Comment:
            tokens.append(Token{Token::Kind::Comment, s.text, {}, {}});
            break;
        }
    }
    return tokens;
}

QString joinTokens(const Tokens& tokens)
{
    QString out;
    for (const Token& t : tokens)
        out += t.before + t.text + t.after;
    return out;
}

bool significant(const Token& t)
{
    return t.kind != Token::Kind::Space && t.kind != Token::Kind::Comment;
}

qsizetype previousSignificant(const Tokens& tokens, qsizetype i)
{
    for (--i; i >= 0; --i)
        if (significant(tokens[i]))
            return i;
    return -1;
}

qsizetype nextSignificant(const Tokens& tokens, qsizetype i)
{
    for (++i; i < tokens.size(); ++i)
        if (significant(tokens[i]))
            return i;
    return -1;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, char16_t c)
{
    return t.kind == Token::Kind::Punct && t.text.size() == 1 && t.text[0] == c;
}

// Words that end or join expressions; none of them names a column or a function.
bool isKeyword(const Token& t)
{
    static const QSet<QString> keywords{
        QStringLiteral("AND"),   QStringLiteral("OR"),     QStringLiteral("NOT"),    QStringLiteral("WHERE"),
        QStringLiteral("ON"),    QStringLiteral("WHEN"),   QStringLiteral("THEN"),   QStringLiteral("ELSE"),
        QStringLiteral("SELECT"), QStringLiteral("IN"),    QStringLiteral("EXISTS"), QStringLiteral("HAVING"),
        QStringLiteral("CASE"),  QStringLiteral("IS"),     QStringLiteral("BETWEEN"), QStringLiteral("LIKE"),
        QStringLiteral("ESCAPE"), QStringLiteral("AS"),    QStringLiteral("BY"),     QStringLiteral("SET"),
        QStringLiteral("RETURN"), QStringLiteral("END")};
    return t.kind == Token::Kind::Word && keywords.contains(t.text.toUpper());
}

// `a.b.c`: the first token of a dotted name that ends at `last`.
qsizetype dottedNameStart(const Tokens& tokens, qsizetype last)
{
    qsizetype start = last;
    for (;;) {
        const qsizetype dot = previousSignificant(tokens, start);
        if (dot < 0 || !isPunct(tokens[dot], u'.'))
            return start;
        const qsizetype name = previousSignificant(tokens, dot);
        if (name < 0 || (tokens[name].kind != Token::Kind::Word && tokens[name].kind != Token::Kind::Quoted))
            return start;
        start = name;
    }
}

qsizetype matchingOpen(const Tokens& tokens, qsizetype close)
{
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (isPunct(tokens[i], u')'))
            ++depth;
        else if (isPunct(tokens[i], u'(') && --depth == 0)
            return i;
    }
    return -1;
}

// The first token of the operand that ends at `last`: a column, a function call, a parenthesised
// expression, a literal or a parameter. None when it is part of a larger expression (an operator
// in front binds tighter than LIKE, so wrapping the operand alone would change the meaning).
std::optional<qsizetype> leftOperandStart(const Tokens& tokens, qsizetype last)
{
    const Token& t = tokens[last];
    qsizetype start = -1;
    if (isPunct(t, u')')) {
        const qsizetype open = matchingOpen(tokens, last);
        if (open < 0)
            return std::nullopt;
        start = open;
        const qsizetype name = previousSignificant(tokens, open);
        if (name >= 0 && tokens[name].kind == Token::Kind::Word && !isKeyword(tokens[name]))
            start = dottedNameStart(tokens, name);
    } else if ((t.kind == Token::Kind::Word && !isKeyword(t)) || t.kind == Token::Kind::Quoted) {
        start = dottedNameStart(tokens, last);
    } else if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Param) {
        start = last;
    } else {
        return std::nullopt;
    }
    const qsizetype before = previousSignificant(tokens, start);
    if (before >= 0 && !isPunct(tokens[before], u'(') && !isPunct(tokens[before], u',') && !isKeyword(tokens[before]))
        return std::nullopt;
    return start;
}

// The pattern: one literal or parameter, not followed by an operator that would make it part of
// a larger expression.
std::optional<qsizetype> rightOperand(const Tokens& tokens, qsizetype like)
{
    const qsizetype p = nextSignificant(tokens, like);
    if (p < 0 || (tokens[p].kind != Token::Kind::Literal && tokens[p].kind != Token::Kind::Param))
        return std::nullopt;
    const qsizetype next = nextSignificant(tokens, p);
    if (next >= 0 && tokens[next].kind == Token::Kind::Punct && !isPunct(tokens[next], u')')
        && !isPunct(tokens[next], u',') && !isPunct(tokens[next], u';'))
        return std::nullopt;
    return p;
}

void wrap(Tokens& tokens, qsizetype first, qsizetype last, const QString& function)
{
    tokens[first].before += function + QLatin1Char('(');
    tokens[last].after.prepend(QLatin1Char(')'));
}

void foldLikeOperands(Tokens& tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!isWord(tokens[i], "LIKE"))
            continue;
        qsizetype leftEnd = previousSignificant(tokens, i);
        if (leftEnd >= 0 && isWord(tokens[leftEnd], "NOT"))
            leftEnd = previousSignificant(tokens, leftEnd);
        if (leftEnd < 0)
            continue;
        const std::optional<qsizetype> leftStart = leftOperandStart(tokens, leftEnd);
        const std::optional<qsizetype> pattern = rightOperand(tokens, i);
        if (!leftStart || !pattern)
            continue;
        wrap(tokens, *leftStart, leftEnd, QStringLiteral("UPPER"));
        wrap(tokens, *pattern, *pattern, QStringLiteral("UPPER"));
    }
}

// Where ORDER BY may fold names: not where it may only name output columns.
struct FoldRules
{
    bool allowed = true;
    QSet<QString> outputNames; // upper case
    QStringList tables;        // every table the statement reads
    bool tablesKnown = true;   // false when it reads a derived table
};

FoldRules foldRules(const Tokens& tokens)
{
    FoldRules rules;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (isWord(t, "DISTINCT") || isWord(t, "UNION") || isWord(t, "INTERSECT") || isWord(t, "EXCEPT"))
            rules.allowed = false;
        if (isWord(t, "AS")) {
            const qsizetype name = nextSignificant(tokens, i);
            if (name >= 0 && tokens[name].kind == Token::Kind::Word)
                rules.outputNames.insert(tokens[name].text.toUpper());
        }
        if (isWord(t, "FROM") || isWord(t, "JOIN")) {
            qsizetype name = nextSignificant(tokens, i);
            if (name < 0 || tokens[name].kind != Token::Kind::Word) {
                rules.tablesKnown = false;
                continue;
            }
            // "Db.Table": the table is the last part.
            for (qsizetype dot = nextSignificant(tokens, name); dot >= 0 && isPunct(tokens[dot], u'.');
                 dot = nextSignificant(tokens, name)) {
                const qsizetype next = nextSignificant(tokens, dot);
                if (next < 0 || tokens[next].kind != Token::Kind::Word)
                    break;
                name = next;
            }
            rules.tables << tokens[name].text;
        }
    }
    return rules;
}

bool endsOrderBy(const Token& t)
{
    for (const char* word : {"LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "INTERSECT", "EXCEPT", "ROWS", "RANGE", "GROUPS"})
        if (isWord(t, word))
            return true;
    return isPunct(t, u';');
}

// An unqualified name sorts by UPPER() only when one known table of the statement has it.
bool mayFold(const QString& column, bool qualified, const FoldRules& rules, const TextColumns& columns)
{
    if (!columns.isCaseless(column))
        return false;
    if (qualified)
        return true;
    return !rules.outputNames.contains(column.toUpper()) && rules.tablesKnown && columns.tablesWith(rules.tables, column) == 1;
}

void adjustOrderTerm(Tokens& tokens, qsizetype first, qsizetype end, const FoldRules& rules, const TextColumns& columns)
{
    QVector<qsizetype> sig;
    for (qsizetype i = first; i < end; ++i) {
        if (!significant(tokens[i]))
            continue;
        if (isWord(tokens[i], "NULLS"))
            return;
        sig << i;
    }
    if (sig.isEmpty())
        return;
    const bool descending = isWord(tokens[sig.last()], "DESC");
    const bool direction = descending || isWord(tokens[sig.last()], "ASC");
    const QVector<qsizetype> expression = direction ? sig.mid(0, sig.size() - 1) : sig;
    if (rules.allowed && (expression.size() == 1 || expression.size() == 3)) {
        const Token& name = tokens[expression.last()];
        const bool qualified = expression.size() == 3;
        const bool plainName = name.kind == Token::Kind::Word
                               && (!qualified || (isPunct(tokens[expression[1]], u'.') && tokens[expression[0]].kind == Token::Kind::Word));
        if (plainName && mayFold(name.text, qualified, rules, columns))
            wrap(tokens, expression.first(), expression.last(), QStringLiteral("UPPER"));
    }
    tokens[sig.last()].after += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

void adjustOrderBy(Tokens& tokens, const TextColumns& columns)
{
    const FoldRules rules = foldRules(tokens);
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!isWord(tokens[i], "ORDER"))
            continue;
        const qsizetype by = nextSignificant(tokens, i);
        if (by < 0 || !isWord(tokens[by], "BY"))
            continue;
        int depth = 0;
        qsizetype termStart = by + 1;
        qsizetype j = by + 1;
        for (; j < tokens.size(); ++j) {
            const Token& t = tokens[j];
            if (isPunct(t, u'(')) {
                ++depth;
            } else if (isPunct(t, u')')) {
                if (depth == 0)
                    break;
                --depth;
            } else if (depth == 0 && isPunct(t, u',')) {
                adjustOrderTerm(tokens, termStart, j, rules, columns);
                termStart = j + 1;
            } else if (depth == 0 && endsOrderBy(t)) {
                break;
            }
        }
        adjustOrderTerm(tokens, termStart, j, rules, columns);
        i = j - 1;
    }
}

} // namespace

QString rewrite(const QString& sql, const TextColumns& columns)
{
    Tokens tokens = tokenize(sql);
    foldLikeOperands(tokens);
    adjustOrderBy(tokens, columns);
    return joinTokens(tokens);
}

} // namespace ek::caselesssql
