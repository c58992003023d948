// Reads a PostgreSQL result through libpq on the driver's own connection: one round trip with the
// values sent apart from the statement, the whole result at once, text turned into values as it is
// stored. Date-times stay text until first read, as on SQLite.
#include "db/EngineRowReaders.h"
#include "db/Error.h"
#include "db/SqlText.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <libpq-fe.h>
#include <memory>
#include <vector>

namespace ek {

namespace {

// Type identifiers of the server's built-in types (pg_type.oid), fixed since long ago.
enum : Oid
{
    boolOid = 16,
    byteaOid = 17,
    nameOid = 19,
    int8Oid = 20,
    int2Oid = 21,
    int4Oid = 23,
    textOid = 25,
    oidOid = 26,
    float4Oid = 700,
    float8Oid = 701,
    unknownOid = 705,
    bpcharOid = 1042,
    varcharOid = 1043,
    dateOid = 1082,
    timestampOid = 1114,
    timestampTzOid = 1184,
    numericOid = 1700,
};

ResultColumn columnOf(const PGresult* result, int i)
{
    ResultColumn c;
    c.name = QString::fromUtf8(PQfname(result, i));
    switch (PQftype(result, i)) {
    case boolOid:
        c.type = QMetaType::Bool;
        break;
    case int2Oid:
    case int4Oid:
    case oidOid:
        c.type = QMetaType::Int;
        break;
    case int8Oid:
        c.type = QMetaType::LongLong;
        break;
    case float4Oid:
    case float8Oid:
    case numericOid:
        c.type = QMetaType::Double;
        break;
    case byteaOid:
        c.type = QMetaType::QByteArray;
        break;
    case dateOid:
    case timestampOid:
    case timestampTzOid:
        c.type = QMetaType::QDateTime;
        c.dateAsText = true;
        break;
    case varcharOid:
    case bpcharOid:
        c.type = QMetaType::QString;
        // A varchar(n) or char(n) column reports n plus 4 as its type modifier, so varchar(20)
        // reports 24 and gets size 20; a column with no declared length reports -1 and gets size
        // 0.
        c.size = PQfmod(result, i) > 4 ? PQfmod(result, i) - 4 : 0;
        break;
    case textOid:
        c.type = QMetaType::QString;
        // An expression of type text has no table; only a table's own column is a memo column.
        c.longText = PQftable(result, i) != InvalidOid;
        break;
    default:
        c.type = QMetaType::QString;
    }
    return c;
}

// Decides which values appendRow may strip of trailing blanks; numeric, byte and date columns
// never pass.
bool isText(Oid type)
{
    return type == textOid || type == varcharOid || type == bpcharOid || type == nameOid ||
           type == unknownOid;
}

// The driver's SQL has "?" markers; libpq numbers them.
QString numberedParameters(const QString& sql)
{
    // The counter lives outside the lambda, so numbering carries on across every stretch
    // rewriteCode hands over: three markers in order become $1, $2 and $3.
    int n = 0;
    return sqltext::rewriteCode(sql, [&](const QString& code) {
        QString out;
        out.reserve(code.size());
        for (const QChar c : code)
            out += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
        return out;
    });
}

// Statements prepared on the server under names of their own, so that one run again is not planned
// again (after a few runs the server keeps one plan for every value). They live as long as the
// session; the oldest is given up when too many are kept.
class PostgresStatementCache final : public PreparedStatementCache
{
  public:
    // Holds the connection without owning it; handle() lets a reader check that the cache belongs
    // to its own connection.
    explicit PostgresStatementCache(PGconn* db) : m_db(db) {}

    // Forgets the kept names without deallocating them; later nameFor calls still prepare, but
    // nothing is kept.
    void close() override
    {
        m_kept.clear();
        m_closed = true;
    }

    PGconn* handle() const { return m_db; }

    // The statement's name on the server, prepared first when it has none. Raises DbError.
    QByteArray nameFor(const QByteArray& sql, int parameterCount, const QString& suiteSql, const QVariantList& values)
    {
        // A hit is rotated to the front, so m_kept stays ordered from most to least recently used
        // and the back is the one to give up.
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            if (it->sql == sql) {
                std::rotate(m_kept.begin(), it, it + 1);
                return m_kept.front().name;
            }
        }
        // m_made only grows, so a name is never reused, even after its statement was deallocated.
        const QByteArray name = "ek_kept_" + QByteArray::number(++m_made);
        const std::unique_ptr<PGresult, decltype(&PQclear)> prepared(PQprepare(m_db, name.constData(), sql.constData(), parameterCount, nullptr),
                                                                      &PQclear);
        // A null result from PQprepare also fails here, and then the connection's own message is
        // used.
        if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
            const QString error = QString::fromUtf8(prepared ? PQresultErrorMessage(prepared.get()) : PQerrorMessage(m_db)).trimmed();
            throw DbError(error.isEmpty() ? QStringLiteral("The statement could not be prepared.") : error, suiteSql, values);
        }
        // After close() the statement is still prepared and used, but not recorded.
        if (m_closed)
            return name;
        m_kept.insert(m_kept.begin(), Kept{sql, name});
        // With capacity 32, keeping a 33rd distinct statement drops the least recently used one.
        if (m_kept.size() > capacity) {
            // Refused inside a failed transaction: the statement then stays until the session ends.
            PQclear(PQexec(m_db, ("DEALLOCATE " + m_kept.back().name).constData()));
            // Dropped from the list whether or not DEALLOCATE succeeded.
            m_kept.pop_back();
        }
        return name;
    }

  private:
    struct Kept
    {
        QByteArray sql;
        QByteArray name;
    };
    static constexpr std::size_t capacity = 32;
    PGconn* m_db;
    std::vector<Kept> m_kept;
    quint64 m_made = 0;
    bool m_closed = false;
};

// The constructor runs the statement and holds the whole result; each appendRow call converts the
// next row.
class PostgresRowReader final : public RowReader
{
  public:
    PostgresRowReader(PGconn* db, const QString& engineSql, const QVariantList& values,
                      const QString& suiteSql, PostgresStatementCache* statements)
    {
        // pointers holds the data of each entry in texts, so texts must stay alive until the
        // statement has run.
        std::vector<QByteArray> texts;
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        std::vector<int> formats;
        texts.reserve(std::size_t(values.size()));
        for (const QVariant& value : values) {
            const QVariant v = toStoredForm(value);
            // Byte arrays go in binary format with their length; everything else goes as text. A
            // null value is sent as a null pointer, which the server reads as NULL.
            const bool binary = v.typeId() == QMetaType::QByteArray;
            texts.push_back(v.isNull() ? QByteArray() : parameterText(v));
            pointers.push_back(v.isNull() ? nullptr : texts.back().constData());
            lengths.push_back(int(texts.back().size()));
            formats.push_back(binary ? 1 : 0);
        }
        const QByteArray sql = numberedParameters(engineSql).toUtf8();
        // The cache is used only when it was made for this same connection; otherwise the
        // statement runs once, unnamed. Either way the final 0 asks for results in text format.
        if (statements && statements->handle() == db) {
            const QByteArray name = statements->nameFor(sql, int(values.size()), suiteSql, values);
            m_result.reset(PQexecPrepared(db, name.constData(), int(values.size()), pointers.data(), lengths.data(),
                                          formats.data(), 0));
        } else {
            m_result.reset(PQexecParams(db, sql.constData(), int(values.size()), nullptr, pointers.data(),
                                        lengths.data(), formats.data(), 0));
        }
        const PGresult* result = m_result.get();
        const ExecStatusType status = PQresultStatus(result);
        // COMMAND_OK covers statements that return no rows; they end with no columns and a row
        // count of 0.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString error =
                QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(db)).trimmed();
            throw DbError(error.isEmpty() ? QStringLiteral("The statement could not be run.") : error,
                          suiteSql, values);
        }
        // m_types keeps each column's server type, since columnOf maps several types onto one
        // QMetaType.
        const int count = PQnfields(result);
        for (int i = 0; i < count; ++i) {
            m_columns.push_back(columnOf(result, i));
            m_types.push_back(PQftype(result, i));
        }
        m_rowCount = PQntuples(result);
    }

    // Appends the current row's values to out and steps on; returns false once every row has been
    // given.
    bool appendRow(QList<QVariant>& out) override
    {
        if (m_row >= m_rowCount)
            return false;
        const int count = int(m_columns.size());
        for (int i = 0; i < count; ++i) {
            // A NULL becomes a null QVariant of the column's type, not an empty string.
            if (PQgetisnull(m_result.get(), m_row, i)) {
                out.emplace_back(QMetaType(m_columns[i].type));
                continue;
            }
            const char* text = PQgetvalue(m_result.get(), m_row, i);
            const qsizetype size = PQgetlength(m_result.get(), m_row, i);
            switch (m_columns[i].type) {
            case QMetaType::Bool:
                // The server writes booleans as "t" or "f".
                out.emplace_back(text[0] == 't');
                break;
            case QMetaType::Int:
                out.emplace_back(int(std::strtol(text, nullptr, 10)));
                break;
            case QMetaType::LongLong:
                out.emplace_back(qlonglong(std::strtoll(text, nullptr, 10)));
                break;
            case QMetaType::Double:
                // fromRawData reads the text without copying it; a numeric "12.50" becomes 12.5.
                out.emplace_back(QByteArray::fromRawData(text, size).toDouble());
                break;
            case QMetaType::QByteArray:
                // In text format bytea arrives escaped, so it is decoded before being stored.
                out.emplace_back(unescapedBytes(text));
                break;
            default:
                // Also covers date columns, which columnOf marks to stay text. With m_trimText
                // set, a char(5) value "ab   " is cut to the length withoutTrailingBlanks gives.
                out.emplace_back(QString::fromUtf8(text, m_trimText && isText(m_types[i])
                                                             ? detail::withoutTrailingBlanks(text, size)
                                                             : size));
            }
        }
        ++m_row;
        return true;
    }

    // The whole result is already fetched, so this count is exact.
    qsizetype expectedRows() const override { return m_rowCount; }

  private:
    // Dates go as yyyy-MM-dd and times with milliseconds, forms the server parses as text.
    static QByteArray parameterText(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            return v.toByteArray();
        case QMetaType::QDate:
            return v.toDate().toString(Qt::ISODate).toUtf8();
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
        default:
            return v.toString().toUtf8(); // numbers in the C locale, shortest exact form
        }
    }

    // PQunescapeBytea allocates its own buffer, which is copied into the QByteArray and then freed
    // with PQfreemem.
    static QByteArray unescapedBytes(const char* text)
    {
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return result;
    }

    // Owns the result; PQclear frees it when the reader goes away.
    std::unique_ptr<PGresult, decltype(&PQclear)> m_result{nullptr, &PQclear};
    std::vector<Oid> m_types;
    int m_rowCount = 0;
    int m_row = 0;
};

} // namespace

// The dynamic_cast yields null for a cache of another kind or an empty pointer, and the reader
// then runs its statement unprepared.
std::unique_ptr<RowReader> detail::openPostgresRows(pg_conn* db, const QString& engineSql,
                                                    const QVariantList& values, const QString& suiteSql,
                                                    const std::shared_ptr<PreparedStatementCache>& statements)
{
    return std::make_unique<PostgresRowReader>(db, engineSql, values, suiteSql,
                                               dynamic_cast<PostgresStatementCache*>(statements.get()));
}

std::shared_ptr<PreparedStatementCache> detail::newPostgresStatementCache(pg_conn* db)
{
    // The new cache is bound to db; readers on other connections will not use it.
    return std::make_shared<PostgresStatementCache>(db);
}

} // namespace ek
