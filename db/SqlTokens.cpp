#include "db/SqlTokens.h"

#include "db/SqlText.h"

#include <QSet>

namespace ek::sqltokens {

namespace {

using sqltext::Segment;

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

} // namespace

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

QString join(const Tokens& tokens)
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

QVector<qsizetype> significantIn(const Tokens& tokens, qsizetype first, qsizetype end)
{
    QVector<qsizetype> out;
    for (qsizetype i = first; i < end; ++i)
        if (significant(tokens[i]))
            out << i;
    return out;
}

bool isWord(const Token& t, const char* word)
{
    return t.kind == Token::Kind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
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
    static const QSet<QString> keywords{
        QStringLiteral("AND"),      QStringLiteral("OR"),        QStringLiteral("NOT"),     QStringLiteral("WHERE"),
        QStringLiteral("ON"),       QStringLiteral("WHEN"),      QStringLiteral("THEN"),    QStringLiteral("ELSE"),
        QStringLiteral("SELECT"),   QStringLiteral("IN"),        QStringLiteral("EXISTS"),  QStringLiteral("HAVING"),
        QStringLiteral("CASE"),     QStringLiteral("IS"),        QStringLiteral("BETWEEN"), QStringLiteral("LIKE"),
        QStringLiteral("ESCAPE"),   QStringLiteral("AS"),        QStringLiteral("BY"),      QStringLiteral("SET"),
        QStringLiteral("RETURN"),   QStringLiteral("END"),       QStringLiteral("FROM"),    QStringLiteral("JOIN"),
        QStringLiteral("LEFT"),     QStringLiteral("RIGHT"),     QStringLiteral("INNER"),   QStringLiteral("OUTER"),
        QStringLiteral("FULL"),     QStringLiteral("CROSS"),     QStringLiteral("NATURAL"), QStringLiteral("USING"),
        QStringLiteral("GROUP"),    QStringLiteral("ORDER"),     QStringLiteral("UNION"),   QStringLiteral("INTERSECT"),
        QStringLiteral("EXCEPT"),   QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"),  QStringLiteral("FETCH"),
        QStringLiteral("FOR"),      QStringLiteral("WINDOW"),    QStringLiteral("VALUES"),  QStringLiteral("RETURNING"),
        QStringLiteral("WITH"),     QStringLiteral("DISTINCT"),  QStringLiteral("ALL"),     QStringLiteral("NULL"),
        QStringLiteral("ASC"),      QStringLiteral("DESC"),      QStringLiteral("NULLS"),   QStringLiteral("COLLATE"),
        QStringLiteral("INTO"),     QStringLiteral("UPDATE"),    QStringLiteral("DELETE"),  QStringLiteral("INSERT")};
    return t.kind == Token::Kind::Word && keywords.contains(t.text.toUpper());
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

qsizetype matchingClose(const Tokens& tokens, qsizetype open)
{
    int depth = 0;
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
    if (t.kind != Token::Kind::Quoted || t.text.size() < 2)
        return t.text;
    return t.text.mid(1, t.text.size() - 2);
}

qsizetype dottedNameStart(const Tokens& tokens, qsizetype last)
{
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
    for (qsizetype i = first; i <= last; ++i) {
        const Token& t = tokens[i];
        // A line comment would swallow what follows it on the line it is copied into.
        if (t.kind == Token::Kind::Comment || t.kind == Token::Kind::Space)
            out += t.before + QLatin1Char(' ') + t.after;
        else
            out += t.before + t.text + t.after;
    }
    return out;
}

void wrap(Tokens& tokens, qsizetype first, qsizetype last, const QString& function)
{
    tokens[first].before.prepend(function + QLatin1Char('('));
    tokens[last].after += QLatin1Char(')');
}

void replace(Tokens& tokens, qsizetype first, qsizetype last, const QString& text)
{
    for (qsizetype i = first; i <= last; ++i) {
        tokens[i].before.clear();
        tokens[i].text.clear();
        tokens[i].after.clear();
    }
    tokens[first].text = text;
}

} // namespace ek::sqltokens
