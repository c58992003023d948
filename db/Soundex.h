#pragma once

#include <QString>

struct sqlite3;

namespace ek {

// The four-character sound code of a name, as PostgreSQL's fuzzystrmatch extension computes it, so
// that a sound-alike search finds the same rows on both engines: leading non-letters are skipped,
// the first letter is kept in upper case, then the digit of each further letter whose digit differs
// from the previous character's (vowels, H, W and Y count as 0 and are not written), padded with
// zeros. Empty when the text has no letter (A-Z).
QString soundex(const QString& text);

// The statement that makes SOUNDEX(text) available in a PostgreSQL database (its trusted extension,
// in the public schema that every connection's search path ends with).
inline QString postgresSoundexSetup()
{
    return QStringLiteral("CREATE EXTENSION IF NOT EXISTS fuzzystrmatch SCHEMA public");
}

// Makes SOUNDEX(text) available in the statements of a SQLite connection.
void registerSqliteSoundex(sqlite3* connection);

} // namespace ek
