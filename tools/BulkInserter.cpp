/*
 * Inserts rows into one table in batches: add() buffers values in m_pending, and flush() writes
 * them once a batch is full or when the caller asks. On SQLite each buffered row goes through one
 * persistent single-row statement bound with the engine's own calls. On other engines
 * flushThroughQt binds a whole batch into one multi-row statement and reuses a single prepared
 * statement for full batches. The batch size is fixed in the constructor from the engine and the
 * column count. The destructor does not flush, so a caller ends with flush().
 */
#include "tools/BulkInserter.h"

#include "db/Error.h"
#include "db/WdSqlDatabase.h"

#include <QSqlDriver>
#include <QSqlError>
#include <algorithm>
#include <sqlite3.h>

namespace ek::tools {

namespace {

// PostgreSQL: bound values per statement, well below its 65535 parameters.
constexpr int valuesPerStatement = 8000;
// Upper bound on the rows of one multi-row statement, whatever the column count.
constexpr int maxRowsPerStatement = 250;
// The number of SQLite rows buffered before a flush; each of them is still inserted on its own.
constexpr int sqliteRowsPerFlush = 256;

sqlite3* sqliteHandle(WdSqlDatabase& db)
{
    // Qt's SQLite driver hands out its connection as a QVariant holding a sqlite3*; the type name
    // check returns nullptr for any other driver instead of misreading its handle.
    const QVariant handle = db.handle().driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

} // namespace

// Wraps a single-row INSERT that is prepared once and stepped for every row.
class BulkInserter::SqliteStatement
{
public:
    SqliteStatement(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        // SQLITE_PREPARE_PERSISTENT tells SQLite that the statement will be reused many times.
        if (sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }

    // The values stay alive in the caller's buffer until the row is written, so texts are bound without a copy.
    void insert(const QVariant* values, int count)
    {
        // SQLite numbers its parameters from 1.
        for (int i = 0; i < count; ++i)
            bind(i + 1, values[i]);
        const int rc = sqlite3_step(m_stmt);
        // The reset runs whether or not the step succeeded, so the statement is ready for the next
        // row even after an error is raised.
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), m_sql);
    }

private:
    void bind(int index, const QVariant& v)
    {
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            rc = sqlite3_bind_null(m_stmt, index);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        // Booleans are stored as 0 or 1.
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
            // With SQLITE_STATIC, SQLite reads the bytes in place; insert() steps and resets
            // before the caller's buffer can change.
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::QString: {
            const QString& text = *static_cast<const QString*>(v.constData());
            // A null QString binds NULL, while an empty one binds an empty text; the length is
            // given in bytes, two per UTF-16 unit.
            rc = v.isNull() ? sqlite3_bind_null(m_stmt, index)
                            : sqlite3_bind_text16(m_stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)), SQLITE_STATIC);
            break;
        }
        default:
            // Any other type, such as a date, is refused rather than converted.
            throw DbError(QStringLiteral("A value of type %1 cannot be inserted in bulk.").arg(QLatin1String(v.typeName())), m_sql);
        }
        if (rc != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)), m_sql);
    }

    sqlite3* m_db;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

BulkInserter::BulkInserter(WdSqlDatabase& db, const QString& table, const QStringList& columns)
    : m_db(db), m_table(table), m_columns(columns)
{
    m_db.ensureOpen();
    if (m_db.engine() == Engine::SQLite) {
        sqlite3* handle = sqliteHandle(m_db);
        if (!handle)
            throw DbError(QStringLiteral("The SQLite connection offers no engine handle."));
        m_sqlite = std::make_unique<SqliteStatement>(handle, insertStatement(1));
        m_rowsPerFlush = sqliteRowsPerFlush;
    } else {
        // Rows per statement keep the bound values near valuesPerStatement: 20 columns give 400,
        // clamped to 250; 50 columns give 160; 10000 columns give 0, raised to 1. Zero columns
        // count as one in the division.
        m_rowsPerFlush = std::clamp(valuesPerStatement / int(std::max<qsizetype>(columns.size(), 1)), 1, maxRowsPerStatement);
    }
    // Room for one full batch, so add() does not reallocate before a flush.
    m_pending.reserve(std::size_t(m_rowsPerFlush) * std::size_t(m_columns.size()));
}

BulkInserter::~BulkInserter() = default;

QString BulkInserter::insertStatement(int rows) const
{
    // One tuple of marks per row: columns A and B with 2 rows give "INSERT INTO T (A, B) VALUES
    // (?, ?), (?, ?)", which then passes through the dialect's translate.
    QString marks = QStringLiteral("(?");
    for (qsizetype i = 1; i < m_columns.size(); ++i)
        marks += QStringLiteral(", ?");
    marks += QLatin1Char(')');
    QStringList tuples;
    tuples.reserve(rows);
    for (int i = 0; i < rows; ++i)
        tuples << marks;
    return m_db.dialect().translate(QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") + m_columns.join(QStringLiteral(", "))
                                    + QStringLiteral(") VALUES ") + tuples.join(QStringLiteral(", ")));
}

void BulkInserter::add(std::span<const QVariant> values)
{
    // Checked first so that m_pending only ever holds whole rows, which flush() relies on when it
    // divides by the column count.
    if (qsizetype(values.size()) != m_columns.size())
        throw DbError(QStringLiteral("%1 values for the %2 columns of %3.").arg(values.size()).arg(m_columns.size()).arg(m_table));
    m_pending.insert(m_pending.end(), values.begin(), values.end());
    // Flushing as soon as a batch is full keeps m_pending to one batch at most, so a full flush
    // has exactly m_rowsPerFlush rows.
    if (qsizetype(m_pending.size()) >= m_rowsPerFlush * m_columns.size())
        flush();
}

void BulkInserter::flushThroughQt(int rows)
{
    QSqlQuery rest;
    QSqlQuery* query = &m_batch;
    // Full batches share m_batch, which is prepared on first use; a shorter final batch gets a
    // statement of its own size, prepared each time.
    if (rows == m_rowsPerFlush) {
        if (!m_prepared) {
            m_batch = QSqlQuery(m_db.handle());
            const QString sql = insertStatement(rows);
            if (!m_batch.prepare(sql))
                throw DbError(m_batch.lastError().text(), sql);
            m_prepared = true;
        }
    } else {
        rest = QSqlQuery(m_db.handle());
        const QString sql = insertStatement(rows);
        if (!rest.prepare(sql))
            throw DbError(rest.lastError().text(), sql);
        query = &rest;
    }
    const int count = rows * int(m_columns.size());
    for (int i = 0; i < count; ++i)
        query->bindValue(i, m_pending[std::size_t(i)]);
    if (!query->exec())
        throw DbError(QStringLiteral("Cannot insert into %1: %2").arg(m_table, query->lastError().text().trimmed()), query->lastQuery());
}

void BulkInserter::flush()
{
    if (m_pending.empty())
        return;
    const int columns = int(m_columns.size());
    // The division is exact because add() refuses partial rows.
    const int rows = int(qsizetype(m_pending.size()) / columns);
    if (m_sqlite) {
        for (int r = 0; r < rows; ++r)
            m_sqlite->insert(m_pending.data() + std::size_t(r) * std::size_t(columns), columns);
    } else {
        flushThroughQt(rows);
    }
    m_written += rows;
    // Cleared only after every row has been written.
    m_pending.clear();
}

} // namespace ek::tools
