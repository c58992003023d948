/*
 * Keeps one query over the SavedSearches rows of a single program and person. load reopens it with
 * those two values and copies every row into entries, and remembers the values so that add can
 * fill them into the rows it appends through the same query. rename and remove first locate the
 * row by key among the rows load brought in, so they act only on those. A failed write cancels the
 * pending insert or edit and passes the error on unchanged.
 */
#include "search/SavedSearchStore.h"

#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"

namespace ek {

namespace {

// The statement as a list of lines; load binds its two named parameters, and the rows come back
// ordered by name.
QStringList savedSearchesSql()
{
    return {QStringLiteral("SELECT"),
            QStringLiteral("  UniqueKey,"),
            QStringLiteral("  ProgramName,"),
            QStringLiteral("  PerNo,"),
            QStringLiteral("  SearchName,"),
            QStringLiteral("  SearchState,"),
            QStringLiteral("  SearchSummary"),
            QStringLiteral("FROM"),
            QStringLiteral("  SavedSearches"),
            QStringLiteral("WHERE"),
            QStringLiteral("  ProgramName = :ProgramName AND"),
            QStringLiteral("  PerNo = :PerNo"),
            QStringLiteral("ORDER BY"),
            QStringLiteral("  SearchName")};
}

// The key column, used both to fill new rows and to find rows for rename and remove.
const QString keyField = QStringLiteral("UniqueKey");

} // namespace

// The query is created without a parent; the store's unique pointer alone owns it and deletes it
// with the store.
SavedSearchStore::SavedSearchStore() : m_query(std::make_unique<WdMSQuery>(nullptr, savedSearchesSql()))
{
    m_query->setObjectName(QStringLiteral("qrySavedSearches"));
    m_query->setUpdatingTable(QStringLiteral("SavedSearches"));
    // The stored search string is given back exactly as it was written.
    m_query->setTrimVarChar(false);
    // Each row belongs to one user, and every write is a single statement on it.
    m_query->setRecordLocksMake(false);
}

SavedSearchStore::~SavedSearchStore() = default;

void SavedSearchStore::setConnection(WdSqlDatabase* connection)
{
    // Closed before the switch, so no result read over the old connection stays open under the new
    // one.
    m_query->close();
    m_query->setConnection(connection);
}

WdSqlDatabase* SavedSearchStore::connection() const
{
    return m_query->connection();
}

QList<SavedSearchStore::Entry> SavedSearchStore::load(const QString& programName, const QString& perNo)
{
    // Kept even without a connection, because add fills these values into every row it appends.
    m_programName = programName;
    m_perNo = perNo;
    // Without a connection the query is left alone and the list is empty.
    if (!m_query->connection())
        return {};
    sqlroutines::reopenWithParam(*m_query, QStringLiteral("ProgramName;PerNo"), QVariantList{programName, perNo});
    // The column indexes are looked up once, before the loop, and each row is then read by index.
    const int key = m_query->fieldIndexOrThrow(keyField);
    const int name = m_query->fieldIndexOrThrow(QStringLiteral("SearchName"));
    const int state = m_query->fieldIndexOrThrow(QStringLiteral("SearchState"));
    const int summary = m_query->fieldIndexOrThrow(QStringLiteral("SearchSummary"));
    QList<Entry> entries;
    entries.reserve(m_query->recordCount());
    // Each row becomes one Entry: its name stands apart, and its search string, summary and key go
    // into the SavedSearch.
    for (int row = 0; row < m_query->recordCount(); ++row)
        entries.append({m_query->valueAt(row, name).toString(),
                        SavedSearch{m_query->valueAt(row, state).toString(), m_query->valueAt(row, summary).toString(),
                                    m_query->valueAt(row, key).toString()}});
    return entries;
}

void SavedSearchStore::add(const QString& name, const SavedSearch& search)
{
    try {
        m_query->append();
        m_query->setValue(keyField, search.uniqueKey);
        m_query->setValue(QStringLiteral("ProgramName"), m_programName);
        m_query->setValue(QStringLiteral("PerNo"), m_perNo);
        m_query->setValue(QStringLiteral("SearchName"), name);
        m_query->setValue(QStringLiteral("SearchState"), search.stateStr);
        m_query->setValue(QStringLiteral("SearchSummary"), search.summary);
        m_query->post();
    } catch (...) {
        // Cancelling drops the half-built row, so the query is not left holding an unposted insert
        // when the error goes on.
        if (m_query->isActive())
            m_query->cancel();
        throw;
    }
}

bool SavedSearchStore::locate(const QString& uniqueKey)
{
    // Finding a row needs an open query: a store that was never loaded, or whose query was closed
    // by setConnection, finds nothing.
    return m_query->isActive() && m_query->locate(keyField, uniqueKey);
}

void SavedSearchStore::rename(const QString& uniqueKey, const QString& name)
{
    // A key not among the loaded rows is ignored without an error.
    if (!locate(uniqueKey))
        return;
    try {
        m_query->edit();
        m_query->setValue(QStringLiteral("SearchName"), name);
        m_query->post();
    } catch (...) {
        // Only an edit still pending is cancelled; a failure before edit() began leaves nothing to
        // undo.
        if (m_query->isEditing())
            m_query->cancel();
        throw;
    }
}

void SavedSearchStore::remove(const QString& uniqueKey)
{
    // An unknown key, or a query that is not open, deletes nothing.
    if (locate(uniqueKey))
        m_query->deleteRecord();
}

} // namespace ek
