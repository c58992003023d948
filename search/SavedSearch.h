#pragma once

#include <QMetaType>
#include <QString>

namespace ek {

// One entry of the saved-searches list: the search string to restore, the summary shown as its tip
// and the key of its row.
struct SavedSearch
{
    QString stateStr;
    QString summary;
    QString uniqueKey;
};

} // namespace ek

Q_DECLARE_METATYPE(ek::SavedSearch)
