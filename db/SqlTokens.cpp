/*
 * Turns SQL text into a flat list of tokens: sqltext::split isolates literals, quoted names and
 * comments, and a character scan cuts the code pieces into words, numbers, parameters, blanks and
 * single punctuation characters. Navigation helpers skip blanks and comments, match parentheses,
 * follow dotted names and recognise keywords. Edits never change a token's text view; wrap adds
 * text in before/after and replace empties tokens and puts its text in the first one's before, so
 * join, which concatenates before, text and after, shows every edit. Tokens view the string passed
 * to tokenize, which has to outlive the list.
 */
#include "db/SqlTokens.h"

#include "db/SqlText.h"

#include <string_view>
#include <unordered_set>

namespace ek::sqltokens {

namespace {

using sqltext::Segment;

Token token(Token::Kind kind, QStringView text)
{
    // The before and after strings start empty; only wrap and replace fill them.
    return Token{kind, text, {}, {}};
}

void tokenizeCode(QStringView code, Tokens& out)
{
    const qsizetype n = code.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = code[i];
        qsizetype j = i + 1;
        // Anything not matched below is a one-character Punct token, so "<>" arrives as two
        // tokens, which isPunctPair checks together.
        Token::Kind kind = Token::Kind::Punct;
        if (c.isSpace()) {
            while (j < n && code[j].isSpace())
                ++j;
            kind = Token::Kind::Space;
        } else if (c.isLetter() || c == u'_') {
            // After the first character a word may also hold "$".
            while (j < n && (sqltext::isIdentifierChar(code[j]) || code[j] == u'$'))
                ++j;
            kind = Token::Kind::Word;
        } else if (c.isDigit()) {
            // Digits and dots form one Number, so "3.14" is a single token.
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
        out.append(token(kind, code.mid(i, j - i)));
        i = j;
    }
}

} // namespace

Tokens tokenize(const QString& sql)
{
    Tokens tokens;
    // Half the text length is only a starting capacity for the list.
    tokens.reserve(sql.size() / 2);
    const QStringView whole(sql);
    qsizetype at = 0; // the segments are the statement's text, piece after piece
    for (const Segment& s : sqltext::split(sql)) {
        // Views are cut from `sql` itself, not from s.text, which belongs to the piece list and
        // dies when the loop ends; `at` follows the pieces, which lie back to back and cover the
        // whole text.
        const QStringView text = whole.mid(at, s.text.size());
        at += s.text.size();
        switch (s.kind) {
        case Segment::Kind::Code:
            tokenizeCode(text, tokens);
            break;
        case Segment::Kind::StringLiteral:
            tokens.append(token(Token::Kind::Literal, text));
            break;
        case Segment::Kind::QuotedIdentifier:
        case Segment::Kind::BracketIdentifier:
            tokens.append(token(Token::Kind::Quoted, text));
            break;
        case Segment::Kind::Comment:
            tokens.append(token(Token::Kind::Comment, text));
            break;
        }
    }
    return tokens;
}

QString join(const Tokens& tokens)
{
    QString out;
    out.reserve(tokens.size() * 4);
    for (const Token& t : tokens) {
        out += t.before;
        out += t.text;
        out += t.after;
    }
    return out;
}

bool significant(const Token& t)
{
    return t.kind != Token::Kind::Space && t.kind != Token::Kind::Comment;
}

qsizetype previousSignificant(const Tokens& tokens, qsizetype i)
{
    // Returns -1 when nothing significant lies before i; nextSignificant likewise when nothing
    // lies after.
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

QVector<qsizetype> significantIn(const Tokens& tokens, qsizetype first, qsizetype end)
{
    QVector<qsizetype> out;
    for (qsizetype i = first; i < end; ++i)
        if (significant(tokens[i]))
            out << i;
    return out;
}

bool isAnyWord(const Token& t, std::initializer_list<std::string_view> words)
{
    if (t.kind != Token::Kind::Word)
        return false;
    for (std::string_view w : words)
        if (t.text.size() == qsizetype(w.size()) && t.text.compare(QLatin1String(w.data(), qsizetype(w.size())), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isPunct(const Token& t, char16_t c)
{
    return t.kind == Token::Kind::Punct && t.text.size() == 1 && t.text[0] == c;
}

bool isPunctPair(const Tokens& tokens, qsizetype i, char16_t first, char16_t second)
{
    return i + 1 < tokens.size() && isPunct(tokens[i], first) && isPunct(tokens[i + 1], second);
}

bool isKeyword(const Token& t)
{
    static const std::unordered_set<std::string_view> keywords{
        "AND",   "OR",        "NOT",    "WHERE",    "ON",      "WHEN",   "THEN",   "ELSE",    "SELECT",   "IN",
        "EXISTS", "HAVING",   "CASE",   "IS",       "BETWEEN", "LIKE",   "ESCAPE", "AS",      "BY",       "SET",
        "RETURN", "END",      "FROM",   "JOIN",     "LEFT",    "RIGHT",  "INNER",  "OUTER",   "FULL",     "CROSS",
        "NATURAL", "USING",   "GROUP",  "ORDER",    "UNION",   "INTERSECT", "EXCEPT", "LIMIT", "OFFSET",  "FETCH",
        "FOR",   "WINDOW",    "VALUES", "RETURNING", "WITH",   "DISTINCT", "ALL",   "NULL",    "ASC",      "DESC",
        "NULLS", "COLLATE",   "INTO",   "UPDATE",   "DELETE",  "INSERT"};
    // Nine is the length of the longest entries, INTERSECT and RETURNING, so longer words are
    // rejected at once and the stack buffer always fits.
    constexpr qsizetype longest = 9;
    if (t.kind != Token::Kind::Word || t.text.size() > longest)
        return false;
    // Upper-cased without allocating: this is asked of nearly every word.
    char upper[longest];
    for (qsizetype i = 0; i < t.text.size(); ++i) {
        const char16_t c = t.text[i].unicode();
        // A character beyond ASCII cannot occur in any keyword.
        if (c > 0x7F)
            return false;
        upper[i] = char(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
    }
    return keywords.contains(std::string_view(upper, std::size_t(t.text.size())));
}

qsizetype matchingOpen(const Tokens& tokens, qsizetype close)
{
    // Walks back from `close` counting parentheses; for "f ( a ( b ) )" started at the last ")",
    // depth goes 1, 2, back to 1 at the inner "(" and 0 at the outer one, which is returned. -1
    // means no balancing "(".
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (isPunct(tokens[i], u')'))
            ++depth;
        else if (isPunct(tokens[i], u'(') && --depth == 0)
            return i;
    }
    return -1;
}

qsizetype matchingClose(const Tokens& tokens, qsizetype open)
{
    int depth = 0;
    // Mirrors matchingOpen forward from `open`; -1 when the parentheses never balance.
    for (qsizetype i = open; i < tokens.size(); ++i) {
        if (isPunct(tokens[i], u'('))
            ++depth;
        else if (isPunct(tokens[i], u')') && --depth == 0)
            return i;
    }
    return -1;
}

bool isName(const Token& t)
{
    return (t.kind == Token::Kind::Word && !isKeyword(t)) || t.kind == Token::Kind::Quoted;
}

QString nameText(const Token& t)
{
    // A quoted token shorter than two characters has no pair of quotes to remove and is returned
    // as written.
    if (t.kind != Token::Kind::Quoted || t.text.size() < 2)
        return t.text.toString();
    return t.text.mid(1, t.text.size() - 2).toString();
}

qsizetype dottedNameStart(const Tokens& tokens, qsizetype last)
{
    // Steps back over ". name" pairs with blanks or comments allowed between them; for "s . t . c"
    // with `last` at c it returns the index of s, and it stops at a keyword, which is not a name.
    qsizetype start = last;
    for (;;) {
        const qsizetype dot = previousSignificant(tokens, start);
        if (dot < 0 || !isPunct(tokens[dot], u'.'))
            return start;
        const qsizetype name = previousSignificant(tokens, dot);
        if (name < 0 || !isName(tokens[name]))
            return start;
        start = name;
    }
}

qsizetype dottedNameEnd(const Tokens& tokens, qsizetype first)
{
    qsizetype end = first;
    for (;;) {
        const qsizetype dot = nextSignificant(tokens, end);
        if (dot < 0 || !isPunct(tokens[dot], u'.'))
            return end;
        const qsizetype name = nextSignificant(tokens, dot);
        if (name < 0 || !isName(tokens[name]))
            return end;
        end = name;
    }
}

QString codeText(const Tokens& tokens, qsizetype first, qsizetype last)
{
    QString out;
    // Each blank run and comment becomes one space, so "a\n  + b" is copied as "a + b".
    for (qsizetype i = first; i <= last; ++i) {
        const Token& t = tokens[i];
        // A line comment would swallow what follows it on the line it is copied into.
        out += t.before;
        if (t.kind == Token::Kind::Comment || t.kind == Token::Kind::Space)
            out += QLatin1Char(' ');
        else
            out += t.text;
        out += t.after;
    }
    return out;
}

void wrap(Tokens& tokens, qsizetype first, qsizetype last, const QString& function)
{
    // The new function name goes in front of any earlier wrap and its ")" behind the earlier ones,
    // so wrapping x with f and then g gives g(f(x)).
    tokens[first].before.prepend(function + QLatin1Char('('));
    tokens[last].after += QLatin1Char(')');
}

void replace(Tokens& tokens, qsizetype first, qsizetype last, const QString& text)
{
    for (qsizetype i = first; i <= last; ++i) {
        // The tokens stay in the list with their kinds, so indexes held elsewhere remain valid;
        // only their output becomes empty.
        tokens[i].before.clear();
        tokens[i].text = QStringView();
        tokens[i].after.clear();
    }
    // All of `text` goes into the first token's before, so it appears where the replaced range
    // began.
    tokens[first].before = text;
}

} // namespace ek::sqltokens
