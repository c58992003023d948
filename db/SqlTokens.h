#pragma once

#include <QString>
#include <QVector>
#include <initializer_list>
#include <string_view>

// A statement as a row of tokens, for rewrites that must know where an operand or a clause begins
// and ends. String literals, quoted names and comments are single tokens whose text is never changed;
// a rewrite adds text in front of or behind tokens, or puts a replacement in place of tokens.
namespace ek::sqltokens {

struct Token
{
    enum class Kind { Word, Number, Param, Punct, Space, Literal, Quoted, Comment };
    Kind kind;
    QStringView text; // a piece of the statement, which outlives its tokens; empty once replaced
    QString before;   // inserted in front of the token
    QString after;    // appended behind it
};

using Tokens = QVector<Token>;

// The tokens refer to `sql`, which must live as long as they do.
Tokens tokenize(const QString& sql);
QString join(const Tokens& tokens);

// Spaces and comments separate tokens; every other token means something.
bool significant(const Token& t);
qsizetype previousSignificant(const Tokens& tokens, qsizetype i);
qsizetype nextSignificant(const Tokens& tokens, qsizetype i);
// The significant tokens of [first, end).
QVector<qsizetype> significantIn(const Tokens& tokens, qsizetype first, qsizetype end);

// `word` in upper case.
template <qsizetype N> bool isWord(const Token& t, const char (&word)[N])
{
    return t.kind == Token::Kind::Word && t.text.size() == N - 1
           && t.text.compare(QLatin1String(word, N - 1), Qt::CaseInsensitive) == 0;
}
// One of `words`, each in upper case.
bool isAnyWord(const Token& t, std::initializer_list<std::string_view> words);
bool isPunct(const Token& t, char16_t c);
// Two punctuation characters written together, such as "<>" or "||".
bool isPunctPair(const Tokens& tokens, qsizetype i, char16_t first, char16_t second);
// Words that end or join expressions or clauses; none of them names a column or an alias.
bool isKeyword(const Token& t);

qsizetype matchingOpen(const Tokens& tokens, qsizetype close);
qsizetype matchingClose(const Tokens& tokens, qsizetype open);

// `a.b.c` written as names and dots: the first token of the dotted name that ends at `last`, and the
// last token of the one that begins at `first`.
qsizetype dottedNameStart(const Tokens& tokens, qsizetype last);
qsizetype dottedNameEnd(const Tokens& tokens, qsizetype first);
bool isName(const Token& t);
// A name as the engine knows it: a quoted name without its quotes.
QString nameText(const Token& t);

// The text of [first, last] as rewritten so far, without comments, for copying an expression.
QString codeText(const Tokens& tokens, qsizetype first, qsizetype last);

// Wraps [first, last] in function(...); a later wrap encloses an earlier one of the same tokens.
void wrap(Tokens& tokens, qsizetype first, qsizetype last, const QString& function);
// Puts `text` in place of the tokens [first, last].
void replace(Tokens& tokens, qsizetype first, qsizetype last, const QString& text);

} // namespace ek::sqltokens
