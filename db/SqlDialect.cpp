#include "db/SqlDialect.h"

#include "db/CaselessSql.h"
#include "db/Schema.h"
#include "db/SqlText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace ek {

namespace {

using sqltext::Segment;

// The schema's word on which columns hold case-insensitive text.
const caselesssql::TextColumns& schemaTextColumns()
{
    static const caselesssql::TextColumns columns{schema::columnKind, schema::isCaselessColumnName};
    return columns;
}

// The program runs the same statements again and again: each thread keeps the rewrites it made
// last, so that a statement is read token by token once rather than at every execution.
template <QString (*rewrite)(const QString&, const caselesssql::TextColumns&)> QString caselessRewrite(const QString& sql)
{
    constexpr qsizetype kept = 256;
    thread_local QHash<QString, QString> rewrites;
    const auto found = rewrites.constFind(sql);
    if (found != rewrites.cend())
        return *found;
    if (rewrites.size() >= kept)
        rewrites.clear();
    return *rewrites.insert(sql, rewrite(sql, schemaTextColumns()));
}

QString textType(const ColumnDef& c)
{
    return QStringLiteral("VARCHAR(%1)").arg(c.width > 0 ? c.width : 255);
}

class SqliteDialect final : public SqlDialect
{
  public:
    explicit SqliteDialect(QString own) : SqlDialect(std::move(own)) {}
    Engine engine() const override { return Engine::SQLite; }
    QString databaseQualifier(const QString& suiteDatabase) const override
    {
        // The connection's own file is "main"; the others are attached under their suite names.
        return suiteDatabase.compare(ownDatabase(), Qt::CaseInsensitive) == 0 ? QStringLiteral("main")
                                                                              : suiteDatabase;
    }
    QString quoteIdentifier(const QString& name) const override { return sqltext::quotedIdentifier(name); }
    // The text form in which bound date-times are written (ISO, local time, milliseconds), so that
    // values from both sources compare and read back alike.
    QString currentDateTime() const override
    {
        return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f','now','localtime')");
    }

    QString columnType(const ColumnDef& c) const override
    {
        const QString nocase = c.caseInsensitive ? QStringLiteral(" COLLATE NOCASE") : QString();
        switch (c.type) {
        case ColumnType::Text:
            return textType(c) + nocase;
        case ColumnType::Memo:
            return QStringLiteral("TEXT") + nocase;
        case ColumnType::Integer:
        case ColumnType::Flag:
            return QStringLiteral("INTEGER");
        case ColumnType::BigInt:
            return QStringLiteral("BIGINT");
        case ColumnType::Identity:
            return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        case ColumnType::Float:
        case ColumnType::Currency:
            return QStringLiteral("REAL");
        case ColumnType::DateTime:
            // The dataset layer turns SQLite columns declared with DATE or TIME into date-times.
            return QStringLiteral("DATETIME");
        case ColumnType::Image:
            return QStringLiteral("BLOB");
        }
        return {};
    }
    bool textColumnsIgnoreCase() const override { return true; }
    bool identityIsRowKey() const override { return true; }
    QString createTableCommand(bool) const override { return QStringLiteral("CREATE TABLE"); }
    QString updateRoomClause(int) const override { return {}; }
    QString setUpdateRoomStatement(const QString&, int) const override { return {}; }
    // SQLite names the index's database, and the table then lives in the same one.
    QString indexTarget(const QString& qualifier, const QString& index, const QString& table) const override
    {
        return qualifiedName(qualifier, index) + QStringLiteral(" ON ") + table;
    }
    // A NOCASE column compares and sorts the key without regard to letter case already; a text
    // expression is given that collation.
    QString indexKey(const QString& term, bool isExpression, bool caselessText, bool descending) const override
    {
        QString key = isExpression ? QLatin1Char('(') + term + QLatin1Char(')') : term;
        if (isExpression && caselessText)
            key += QStringLiteral(" COLLATE NOCASE");
        return descending ? key + QStringLiteral(" DESC") : key;
    }
    // Computed when read (an index keeps its own copy): the only kind a column added to an existing
    // table may be, so that new and upgraded suites have the same one.
    QString generatedColumn(const QString& expression) const override
    {
        return QStringLiteral("GENERATED ALWAYS AS (%1) VIRTUAL").arg(expression);
    }
    QString integerAsText(const QString& expression, int) const override
    {
        return QStringLiteral("CAST(%1 AS TEXT)").arg(expression);
    }
    // Lock files beside the database hold them.
    bool keepsLockHoldersInTables() const override { return false; }
    bool statementsAreRoundTrips() const override { return false; }
    // A JSON array, read by the engine's json_each().
    QString inTextList(const QString& column) const override
    {
        return column + QStringLiteral(" IN (SELECT value FROM json_each(?))");
    }
    // The other lists are read at the first one's positions: a join of two lists on their positions
    // would compare every element with every other.
    QString textListRows(const QString& alias, const QStringList& columns) const override
    {
        QStringList outputs{QStringLiteral("L0.value AS %1").arg(columns.value(0))};
        QString lists = QStringLiteral("json_each(?) AS L0");
        for (qsizetype i = 1; i < columns.size(); ++i) {
            outputs << QStringLiteral("json_extract(L%1.v, '$[' || L0.key || ']') AS %2").arg(i).arg(columns[i]);
            lists += QStringLiteral(", (SELECT ? AS v) AS L%1").arg(i);
        }
        return QStringLiteral("(SELECT %1 FROM %2) AS %3").arg(outputs.join(QStringLiteral(", ")), lists, alias);
    }
    QVariant textList(const QStringList& texts) const override
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
    }
    QString tablePresenceQuery() const override
    {
        return QStringLiteral("SELECT (SELECT COUNT(*) FROM pragma_database_list WHERE name = ? COLLATE NOCASE), "
                              "(SELECT COUNT(*) FROM pragma_table_list WHERE schema = ? COLLATE NOCASE "
                              "AND name = ? COLLATE NOCASE AND type = 'table')");
    }
    // table_xinfo lists generated columns too.
    QString columnPresenceQuery() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM pragma_table_xinfo WHERE schema = ? COLLATE NOCASE "
                              "AND arg = ? COLLATE NOCASE AND name = ? COLLATE NOCASE");
    }
    // BEGIN IMMEDIATE takes every write lock of the connection's files.
    QString exclusiveWorkLock(qint64) const override { return {}; }

  protected:
    QString finishForEngine(const QString& sql) const override
    {
        return caselessRewrite<caselesssql::rewriteForSqlite>(sql);
    }
};

class PostgresDialect final : public SqlDialect
{
  public:
    explicit PostgresDialect(QString own) : SqlDialect(std::move(own)) {}
    Engine engine() const override { return Engine::PostgreSQL; }
    // One schema per suite database; tables are created unquoted, so their names are lower case.
    QString databaseQualifier(const QString& suiteDatabase) const override { return suiteDatabase.toLower(); }
    QString quoteIdentifier(const QString& name) const override
    {
        return sqltext::quotedIdentifier(name.toLower());
    }
    QString currentDateTime() const override { return QStringLiteral("LOCALTIMESTAMP"); }

    QString columnType(const ColumnDef& c) const override
    {
        switch (c.type) {
        case ColumnType::Text:
            return textType(c);
        case ColumnType::Memo:
            return QStringLiteral("TEXT");
        case ColumnType::Integer:
            return QStringLiteral("INTEGER");
        case ColumnType::BigInt:
            return QStringLiteral("BIGINT");
        case ColumnType::Identity:
            return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL");
        case ColumnType::Flag:
            return QStringLiteral("SMALLINT");
        case ColumnType::Float:
            return QStringLiteral("DOUBLE PRECISION");
        case ColumnType::Currency:
            return QStringLiteral("NUMERIC(19,4)");
        case ColumnType::DateTime:
            return QStringLiteral("TIMESTAMP");
        case ColumnType::Image:
            return QStringLiteral("BYTEA");
        }
        return {};
    }
    bool textColumnsIgnoreCase() const override { return false; }
    bool identityIsRowKey() const override { return false; }
    // A new version of a row that fits on the row's page, with no indexed column changed, changes no
    // index; a full page sends it elsewhere, and then every index gets an entry for it.
    QString updateRoomClause(int percent) const override
    {
        return percent > 0 ? QStringLiteral(" WITH (fillfactor = %1)").arg(100 - percent) : QString();
    }
    QString setUpdateRoomStatement(const QString& qualifiedTable, int percent) const override
    {
        return QStringLiteral("ALTER TABLE %1 SET (fillfactor = %2)").arg(qualifiedTable).arg(100 - percent);
    }
    // Unlogged: no write waits for a flush of the journal.
    QString createTableCommand(bool transient) const override
    {
        return transient ? QStringLiteral("CREATE UNLOGGED TABLE") : QStringLiteral("CREATE TABLE");
    }
    // An index lives in the schema of its table.
    QString indexTarget(const QString& qualifier, const QString& index, const QString& table) const override
    {
        return index + QStringLiteral(" ON ") + qualifiedName(qualifier, table);
    }
    // PostgreSQL sorts NULLs last in ascending order; the program's sorts put them first (the dialect
    // says so in every ORDER BY), and an index serves an order only when it sorts NULLs the same way.
    // Read backwards the index serves the descending order with NULLs last as well.
    QString indexKey(const QString& term, bool isExpression, bool caselessText, bool descending) const override
    {
        const QString key = caselessText   ? QStringLiteral("UPPER(") + term + QLatin1Char(')')
                            : isExpression ? QLatin1Char('(') + term + QLatin1Char(')')
                                           : term;
        return key + (descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }
    QString generatedColumn(const QString& expression) const override
    {
        return QStringLiteral("GENERATED ALWAYS AS (%1) STORED").arg(expression);
    }
    QString integerAsText(const QString& expression, int width) const override
    {
        return QStringLiteral("CAST(%1 AS VARCHAR(%2))").arg(expression).arg(width);
    }
    // Beside the advisory locks, whose holders cannot be read from the server otherwise.
    bool keepsLockHoldersInTables() const override { return true; }
    bool statementsAreRoundTrips() const override { return true; }
    // An array of the engine's, bound in its text form.
    QString inTextList(const QString& column) const override
    {
        return column + QStringLiteral(" = ANY (CAST(? AS VARCHAR ARRAY))");
    }
    QString textListRows(const QString& alias, const QStringList& columns) const override
    {
        QStringList lists;
        for (qsizetype i = 0; i < columns.size(); ++i)
            lists << QStringLiteral("CAST(? AS VARCHAR ARRAY)");
        return QStringLiteral("unnest(%1) AS %2(%3)").arg(lists.join(QStringLiteral(", ")), alias, columns.join(QStringLiteral(", ")));
    }
    QVariant textList(const QStringList& texts) const override
    {
        // Every element quoted: an unquoted one would be read apart at commas and braces, and NULL
        // would mean no value.
        QString literal;
        literal.reserve(texts.size() * 26 + 2);
        literal += QLatin1Char('{');
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (i > 0)
                literal += QLatin1Char(',');
            literal += QLatin1Char('"');
            for (const QChar c : texts[i]) {
                if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                    literal += QLatin1Char('\\');
                literal += c;
            }
            literal += QLatin1Char('"');
        }
        literal += QLatin1Char('}');
        return literal;
    }
    // Tables are created unquoted, in lower case.
    QString tablePresenceQuery() const override
    {
        return QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = ?) THEN 1 ELSE 0 END, "
                              "CASE WHEN EXISTS (SELECT 1 FROM pg_tables WHERE schemaname = ? AND tablename = LOWER(?)) "
                              "THEN 1 ELSE 0 END");
    }
    QString columnPresenceQuery() const override
    {
        return QStringLiteral("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = ? "
                              "AND table_name = LOWER(?) AND column_name = LOWER(?)");
    }
    QString exclusiveWorkLock(qint64 key) const override
    {
        return QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(key);
    }

  protected:
    QString finishForEngine(const QString& sql) const override
    {
        return caselessRewrite<caselesssql::rewriteForPostgres>(sql);
    }
};

constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;

bool isBlankCode(const Segment& s)
{
    return s.kind == Segment::Kind::Comment || (s.kind == Segment::Kind::Code && s.text.trimmed().isEmpty());
}

// Removes "TOP n" / "TOP (n)" right after the statement's first SELECT [DISTINCT] and returns n,
// or returns an empty text when the statement has none. Comment tags in front are kept.
QString takeLeadingTop(QVector<Segment>& segments)
{
    static const QRegularExpression top(
        QStringLiteral(R"(^(\s*SELECT\s+(?:DISTINCT\s+)?)TOP\s*(?:\(\s*(\d+)\s*\)|(\d+)\b)\s*)"), caseless);
    for (Segment& s : segments) {
        if (isBlankCode(s))
            continue;
        if (s.kind != Segment::Kind::Code)
            return {};
        const QRegularExpressionMatch m = top.match(s.text);
        if (!m.hasMatch())
            return {};
        s.text = m.captured(1) + s.text.mid(m.capturedEnd(0));
        return m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    }
    return {};
}

// The row limit goes after the last piece of code, ahead of a closing semicolon or trailing comments.
void appendLimit(QVector<Segment>& segments, const QString& limit)
{
    const QString clause = QStringLiteral(" LIMIT ") + limit;
    for (qsizetype i = segments.size() - 1; i >= 0; --i) {
        Segment& s = segments[i];
        if (s.kind == Segment::Kind::Comment)
            continue;
        if (s.kind != Segment::Kind::Code) {
            segments.insert(i + 1, Segment{Segment::Kind::Code, clause});
            return;
        }
        qsizetype end = s.text.size();
        while (end > 0 && (s.text[end - 1].isSpace() || s.text[end - 1] == QLatin1Char(';')))
            --end;
        if (end > 0) {
            s.text.insert(end, clause);
            return;
        }
    }
    segments.append(Segment{Segment::Kind::Code, clause});
}

// "Db..Table" and "Db.dbo.Table" with the database written plainly; the table may follow in brackets.
const QRegularExpression& crossDatabaseName()
{
    static const QRegularExpression re(QStringLiteral(R"((?<![\w.\]"])([A-Za-z_]\w*)(?:\.\.|\.dbo\.))"),
                                       caseless);
    return re;
}

// The database part of "[Db]..Table" / "[Db].dbo.Table": the code right after a bracketed name.
const QRegularExpression& crossDatabaseTail()
{
    static const QRegularExpression re(QStringLiteral(R"(^(?:\.\.|\.dbo\.))"), caseless);
    return re;
}

} // namespace

QString SqlDialect::qualifiedName(const QString& qualifier, const QString& name)
{
    return qualifier.isEmpty() ? name : qualifier + QLatin1Char('.') + name;
}

std::unique_ptr<SqlDialect> SqlDialect::create(Engine engine, const QString& ownDatabase)
{
    if (engine == Engine::SQLite)
        return std::make_unique<SqliteDialect>(ownDatabase);
    return std::make_unique<PostgresDialect>(ownDatabase);
}

QString SqlDialect::translateCode(const QString& code) const
{
    static const QRegularExpression hints(
        QStringLiteral(
            R"(\s*(?:\bWITH\s*)?\(\s*(?:NOLOCK|READUNCOMMITTED)(?:\s*,\s*(?:NOLOCK|READUNCOMMITTED))*\s*\))"),
        caseless);
    static const QRegularExpression isNull(QStringLiteral(R"(\bISNULL\s*\()"), caseless);
    static const QRegularExpression getDate(QStringLiteral(R"(\bGETDATE\s*\(\s*\))"), caseless);

    // SQLite has no quantified comparison; "= ANY (subquery)" is the same as "IN (subquery)".
    static const QRegularExpression anySubquery(QStringLiteral(R"(\s*=\s*ANY\s*\((?=\s*SELECT\b))"), caseless);

    QString out = code;
    out.replace(hints, QString());
    if (engine() == Engine::SQLite)
        out.replace(anySubquery, QStringLiteral(" IN ("));
    out.replace(isNull, QStringLiteral("COALESCE("));
    out.replace(getDate, currentDateTime());

    QString qualified;
    qsizetype last = 0;
    auto it = crossDatabaseName().globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        qualified += QStringView(out).mid(last, m.capturedStart(0) - last);
        qualified += databaseQualifier(m.captured(1)) + QLatin1Char('.');
        last = m.capturedEnd(0);
    }
    qualified += QStringView(out).mid(last);
    return qualified;
}

QString SqlDialect::translate(const QString& suiteSql) const
{
    // Statements with values written into them differ every time; the cache stays small anyway.
    constexpr qsizetype cachedStatements = 256;
    if (const auto it = m_translations.constFind(suiteSql); it != m_translations.constEnd())
        return it.value();
    if (m_translations.size() >= cachedStatements)
        m_translations.clear();
    return m_translations.insert(suiteSql, translateUncached(suiteSql)).value();
}

QString SqlDialect::translateUncached(const QString& suiteSql) const
{
    QVector<Segment> segments = sqltext::split(suiteSql);
    const QString limit = takeLeadingTop(segments);

    for (qsizetype i = 0; i < segments.size(); ++i) {
        Segment& s = segments[i];
        if (s.kind == Segment::Kind::Code) {
            s.text = translateCode(s.text);
        } else if (s.kind == Segment::Kind::BracketIdentifier) {
            const QString name = s.text.mid(1, s.text.size() - (s.text.endsWith(QLatin1Char(']')) ? 2 : 1));
            Segment* next = i + 1 < segments.size() && segments[i + 1].kind == Segment::Kind::Code
                                ? &segments[i + 1]
                                : nullptr;
            const QRegularExpressionMatch tail =
                next ? crossDatabaseTail().match(next->text) : QRegularExpressionMatch();
            if (tail.hasMatch()) {
                s.text = databaseQualifier(name);
                next->text = QLatin1Char('.') + next->text.mid(tail.capturedEnd(0));
            } else {
                s.text = quoteIdentifier(name);
            }
            s.kind = Segment::Kind::QuotedIdentifier;
        }
    }
    if (!limit.isEmpty())
        appendLimit(segments, limit);
    return finishForEngine(sqltext::join(segments));
}

} // namespace ek
