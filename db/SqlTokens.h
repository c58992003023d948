#pragma once

#include <QString>
#include <QVector>

// A statement as a row of tokens, for rewrites that must know where an operand or a clause begins
// and ends. String literals, quoted names and comments are single tokens whose text is never changed;
// a rewrite adds text in front of or behind tokens, or puts a replacement in place of a token's text.
namespace ek::sqltokens {

struct Token
{
    enum class Kind { Word, Number, Param, Punct, Space, Literal, Quoted, Comment };
    Kind kind;
    QString text;
    QString before; // inserted in front of the token
    QString after;  // appended behind it
};

using Tokens = QVector<Token>;

Tokens tokenize(const QString& sql);
QString join(const Tokens& tokens);

// Spaces and comments separate tokens; every other token means something.
bool significant(const Token& t);
qsizetype previousSignificant(const Tokens& tokens, qsizetype i);
qsizetype nextSignificant(const Tokens& tokens, qsizetype i);
// The significant tokens of [first, end).
QVector<qsizetype> significantIn(const Tokens& tokens, qsizetype first, qsizetype end);

bool isWord(const Token& t, const char* word);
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
