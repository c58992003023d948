#pragma once

#include "search/SavedSearch.h"

#include <QList>
#include <memory>

namespace ek {

class WdMSQuery;
class WdSqlDatabase;

// The saved searches of one program and one person in the suite's SavedSearches table: read by name,
// and added, renamed and deleted one row at a time, each change one statement on its row.
class SavedSearchStore
{
public:
    SavedSearchStore();
    ~SavedSearchStore();
    SavedSearchStore(const SavedSearchStore&) = delete;
    SavedSearchStore& operator=(const SavedSearchStore&) = delete;

    void setConnection(WdSqlDatabase* connection);
    WdSqlDatabase* connection() const;

    struct Entry
    {
        QString name;
        SavedSearch search;
    };
    // The entries as they are stored now, by name; none without a connection.
    QList<Entry> load(const QString& programName, const QString& perNo);
    // Stores a new entry under its key for the program and the person last loaded; raises the
    // database's error and stores nothing when it fails.
    void add(const QString& name, const SavedSearch& search);
    // Renames or deletes the loaded entry with the key; an entry no longer among the loaded ones is
    // left alone. Raise the database's error, changing nothing, when they fail.
    void rename(const QString& uniqueKey, const QString& name);
    void remove(const QString& uniqueKey);

    // The statement ("qrySavedSearches").
    WdMSQuery& query() const { return *m_query; }

private:
    bool locate(const QString& uniqueKey);

    std::unique_ptr<WdMSQuery> m_query;
    QString m_programName;
    QString m_perNo;
};

} // namespace ek
