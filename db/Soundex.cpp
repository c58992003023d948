/*
 * Computes the four-character sound code of a name in C++ and offers it to SQLite connections as
 * the SQL function SOUNDEX. soundex() does the work, using the letter digits from code().
 * sqliteSoundex() is the bridge SQLite calls for each row: it reads the argument as UTF-16 and
 * hands the result back as UTF-8. registerSqliteSoundex() has to run on each connection before any
 * of its statements uses SOUNDEX.
 */
#include "db/Soundex.h"

#include "db/Error.h"

#include <sqlite3.h>

namespace ek {

namespace {

constexpr int codeLength = 4;

bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// A letter's digit; any other character stands for itself, so it never equals a letter's digit
// unless it is that very digit.
char16_t code(char16_t c)
{
    // Indexed by an upper-case letter's distance from A, one entry per letter.
    static const char table[] = "01230120022455012623010202";
    if (!isAsciiLetter(c))
        return c;
    // Lower-case letters are shifted to upper case first, so both cases give the same digit and
    // the index stays inside the table.
    const char16_t upper = c >= u'a' ? char16_t(c - (u'a' - u'A')) : c;
    return char16_t(table[upper - u'A']);
}

void sqliteSoundex(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    // The length comes in bytes and is read after the text, so it counts the UTF-16 form; half of
    // it is the number of code units.
    const int bytes = sqlite3_value_bytes16(argv[0]);
    const QString result = soundex(QString::fromUtf16(text, bytes / 2));
    const QByteArray utf8 = result.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text before the local QByteArray goes away.
    sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

QString soundex(const QString& text)
{
    const QStringView s(text);
    qsizetype i = 0;
    while (i < s.size() && !isAsciiLetter(s[i].unicode()))
        ++i;
    if (i == s.size())
        return {};
    QString out;
    out.reserve(codeLength);
    out += s[i].toUpper();
    for (++i; i < s.size() && out.size() < codeLength; ++i) {
        const char16_t c = s[i].unicode();
        if (!isAsciiLetter(c) || code(c) == code(s[i - 1].unicode()))
            continue;
        if (const char16_t digit = code(c); digit != u'0')
            out += QChar(digit);
    }
    while (out.size() < codeLength)
        out += QLatin1Char('0');
    return out;
}

void registerSqliteSoundex(sqlite3* connection)
{
    const int rc = sqlite3_create_function_v2(connection, "SOUNDEX", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                              nullptr, sqliteSoundex, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("Cannot register the sound-code function: %1")
                          .arg(QString::fromUtf8(sqlite3_errmsg(connection))));
}

} // namespace ek
