// Reads a SQLite result through the engine's own interface: values go straight from the statement
// into the dataset's storage, text decoded once from UTF-8.
#include "db/EngineRowReaders.h"
#include "db/Error.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <memory>
#include <vector>
#include <sqlite3.h>

namespace ek {

namespace {

// Maps a declared column type by substring, in this order: "DATETIME" or "TIMESTAMP" become
// QDateTime marked as stored text, "BIGINT" becomes LongLong, "DOUBLE PRECISION" Double,
// "VARCHAR(20)" QString. The type chosen is only used for NULL values, since non-null values take
// their storage class in appendRow.
QMetaType::Type sqliteColumnType(const char* declared, bool* dateAsText)
{
    *dateAsText = false;
    if (!declared)
        return QMetaType::QString; // an expression: its values carry their own types
    const QByteArray t = QByteArray(declared).toUpper();
    // The date test comes before the INT test, so a declared type that holds both counts as a
    // date.
    if (t.contains("DATE") || t.contains("TIME")) {
        *dateAsText = true;
        return QMetaType::QDateTime;
    }
    if (t.contains("INT"))
        return QMetaType::LongLong;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUMERIC") ||
        t.contains("DECIMAL"))
        return QMetaType::Double;
    if (t.contains("BLOB"))
        return QMetaType::QByteArray;
    return QMetaType::QString;
}

// Only a table column carries a declared type; memo columns are declared TEXT (or CLOB).
bool isLongTextType(const char* declared)
{
    if (!declared)
        return false;
    const QByteArray t = QByteArray(declared).toUpper();
    // "LONGTEXT" and "CLOB" both count as long text, "VARCHAR" does not.
    return t.contains("TEXT") || t.contains("CLOB");
}

// The newest statements first; a statement is out of the list while a reader runs it, so that two
// readers of one text never share one.
class SqliteStatementCache final : public PreparedStatementCache
{
  public:
    explicit SqliteStatementCache(sqlite3* db) : m_db(db) {}
    ~SqliteStatementCache() override { close(); }

    void close() override
    {
        for (const Kept& k : m_kept)
            sqlite3_finalize(k.stmt);
        m_kept.clear();
        m_closed = true;
    }

    sqlite3* handle() const { return m_db; }

    // A statement handed out leaves the list, so a second reader of the same text either prepares
    // its own or finds another kept copy; nullptr means nothing is kept for this text.
    sqlite3_stmt* take(const QByteArray& sql)
    {
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->sql == sql) {
                sqlite3_stmt* stmt = it->stmt;
                m_kept.erase(it);
                return stmt;
            }
        }
        return nullptr;
    }

    void giveBack(const QByteArray& sql, sqlite3_stmt* stmt)
    {
        // Reset ends the statement's read of the database, whatever its reader left unread.
        sqlite3_reset(stmt);
        // Bindings are cleared so a later reader never sees this reader's values.
        sqlite3_clear_bindings(stmt);
        // After close, or when a statement for the same text is already kept, the returned one is
        // finalized, so each text is kept at most once.
        if (m_closed || std::any_of(m_kept.cbegin(), m_kept.cend(), [&sql](const Kept& k) { return k.sql == sql; })) {
            sqlite3_finalize(stmt);
            return;
        }
        // Newest in front; past 32 kept statements the one given back longest ago is finalized.
        m_kept.insert(m_kept.begin(), Kept{sql, stmt});
        if (m_kept.size() > capacity) {
            sqlite3_finalize(m_kept.back().stmt);
            m_kept.pop_back();
        }
    }

  private:
    struct Kept
    {
        QByteArray sql;
        sqlite3_stmt* stmt;
    };
    static constexpr std::size_t capacity = 32;
    sqlite3* m_db;
    std::vector<Kept> m_kept;
    // Set by close, so a statement given back afterwards is finalized instead of kept.
    bool m_closed = false;
};

class SqliteRowReader final : public RowReader
{
  public:
    SqliteRowReader(sqlite3* db, const QString& engineSql, const QVariantList& values,
                    const QString& suiteSql, const std::shared_ptr<PreparedStatementCache>& statements)
        : m_db(db), m_suiteSql(suiteSql), m_values(values)
    {
        // Only a cache of this same SQLite connection is used; any other cache, or none, means
        // preparing a fresh statement that is finalized when the reader ends.
        auto* cache = dynamic_cast<SqliteStatementCache*>(statements.get());
        if (cache && cache->handle() == db) {
            m_sql = engineSql.toUtf8();
            // Statements are keyed by the UTF-8 bytes of the engine text; a kept one has passed
            // prepare and the second-statement check before.
            m_stmt = cache->take(m_sql);
            // The reader owns the statement from here, so it is finalized if binding or anything
            // later throws before a destructor could run.
            m_owned.reset(m_stmt);
            if (!m_stmt)
                prepare(m_sql);
            // Kept only once it has proved to be one whole statement.
            m_cache = std::static_pointer_cast<SqliteStatementCache>(statements);
        } else {
            prepare(engineSql.toUtf8());
        }
        // Binding comes before the columns are read, so a count mismatch fails before any column
        // work.
        bind(values);
        const int count = sqlite3_column_count(m_stmt);
        m_columns.reserve(count);
        for (int i = 0; i < count; ++i) {
            ResultColumn c;
            c.name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            const char* declared = sqlite3_column_decltype(m_stmt, i);
            c.type = sqliteColumnType(declared, &c.dateAsText);
            c.longText = isLongTextType(declared);
            m_columns.push_back(c);
        }
    }

    bool appendRow(QList<QVariant>& out) override
    {
        // SQLITE_DONE ends the rows; any other code than SQLITE_ROW throws with SQLite's message
        // for this connection.
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return false;
        if (rc != SQLITE_ROW)
            fail();
        const int count = int(m_columns.size());
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER:
                out.emplace_back(qlonglong(sqlite3_column_int64(m_stmt, i)));
                break;
            case SQLITE_FLOAT:
                out.emplace_back(sqlite3_column_double(m_stmt, i));
                break;
            case SQLITE_NULL:
                // A NULL becomes a null value of the column's mapped type, so an empty cell keeps
                // its column's type.
                out.emplace_back(QMetaType(m_columns[i].type));
                break;
            case SQLITE_BLOB:
                out.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)),
                                            sqlite3_column_bytes(m_stmt, i)));
                break;
            default: {
                // The text is fetched before its byte count, so the count is the length of the
                // UTF-8 form just fetched; when m_trimText is set the length comes from
                // detail::withoutTrailingBlanks.
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
                const qsizetype size = sqlite3_column_bytes(m_stmt, i);
                out.emplace_back(
                    QString::fromUtf8(text, m_trimText ? detail::withoutTrailingBlanks(text, size) : size));
            }
            }
        }
        return true;
    }

    ~SqliteRowReader() override
    {
        // The statement goes back to the cache only when one was set; release hands over ownership
        // so m_owned does not finalize it too.
        if (m_cache && m_stmt)
            m_cache->giveBack(m_sql, m_owned.release());
    }

  private:
    void prepare(const QByteArray& utf8)
    {
        const char* tail = nullptr;
        // `tail` receives where the first statement ends in the bytes.
        const int prepared = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_stmt, &tail);
        m_owned.reset(m_stmt); // finalized also when the constructor fails
        if (prepared != SQLITE_OK)
            fail();
        // A successful prepare without a statement means the text was blank or only comments.
        if (!m_stmt)
            throw DbError(QStringLiteral("The statement is empty."), m_suiteSql);
        refuseSecondStatement(tail);
    }

    [[noreturn]] void fail() const
    {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), m_suiteSql, m_values);
    }

    // What follows the first statement may be blanks or comments, never a second statement.
    void refuseSecondStatement(const char* tail) const
    {
        // Nothing after the first statement is accepted without a second prepare.
        if (!tail || !*tail)
            return;
        sqlite3_stmt* second = nullptr;
        // "SELECT 1; -- note" yields no second statement and passes; "SELECT 1; SELECT 2" yields
        // one and throws, as does a remainder that fails to prepare.
        const int rc = sqlite3_prepare_v2(m_db, tail, -1, &second, nullptr);
        const bool another = second != nullptr;
        sqlite3_finalize(second);
        if (rc != SQLITE_OK || another)
            throw DbError(QStringLiteral("Unable to execute multiple statements at a time"), m_suiteSql);
    }

    void bind(const QVariantList& values)
    {
        // The number of values must equal the statement's parameter count exactly; two "?" with
        // one value throws before anything is bound.
        if (sqlite3_bind_parameter_count(m_stmt) != values.size())
            throw DbError(QStringLiteral("The statement has %1 parameters but %2 values were given.")
                              .arg(sqlite3_bind_parameter_count(m_stmt))
                              .arg(values.size()),
                          m_suiteSql, values);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant v = toStoredForm(values[i]);
            int rc = SQLITE_OK;
            // Binding positions are one-based, so element i of the list binds to parameter i + 1.
            if (v.isNull()) {
                rc = sqlite3_bind_null(m_stmt, i + 1);
            } else {
                switch (v.typeId()) {
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::Long:
                case QMetaType::ULong:
                    // Every integer type, signed or unsigned, is bound as a 64-bit integer.
                    rc = sqlite3_bind_int64(m_stmt, i + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray bytes = v.toByteArray();
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, as `bytes` goes out of scope
                    // at the end of this case.
                    rc = sqlite3_bind_blob(m_stmt, i + 1, bytes.constData(), int(bytes.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QDate:
                    // Dates are bound as ISO text such as 2020-01-31, times with milliseconds as
                    // HH:mm:ss.zzz.
                    rc = bindText(i, v.toDate().toString(Qt::ISODate));
                    break;
                case QMetaType::QTime:
                    rc = bindText(i, v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
                    break;
                default:
                    rc = bindText(i, v.toString());
                }
            }
            if (rc != SQLITE_OK)
                fail();
        }
    }

    int bindText(int index, const QString& text)
    {
        // The length passed is in bytes: each UTF-16 unit is two, so "abc" passes 6.
        return sqlite3_bind_text16(m_stmt, index + 1, text.utf16(), int(text.size() * sizeof(char16_t)),
                                   SQLITE_TRANSIENT);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    // Finalizes whatever statement the reader still owns when it is destroyed.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> m_owned{nullptr, &sqlite3_finalize};
    QString m_suiteSql;
    QVariantList m_values;
    // Set only once a cached path was taken and the statement prepared; the destructor gives the
    // statement back only when this is set.
    std::shared_ptr<SqliteStatementCache> m_cache;
    QByteArray m_sql;
};

} // namespace

std::unique_ptr<RowReader> detail::openSqliteRows(sqlite3* db, const QString& engineSql,
                                                  const QVariantList& values, const QString& suiteSql,
                                                  const std::shared_ptr<PreparedStatementCache>& statements)
{
    return std::make_unique<SqliteRowReader>(db, engineSql, values, suiteSql, statements);
}

std::shared_ptr<PreparedStatementCache> detail::newSqliteStatementCache(sqlite3* db)
{
    return std::make_shared<SqliteStatementCache>(db);
}

} // namespace ek
