#pragma once

#include "db/Error.h"

#include <QList>
#include <QSet>

namespace ek {

enum class FilterType { Group, Filter, Search };
using FilterTypes = QSet<FilterType>;

enum class FilterNullOption { IgnoreNulls, IsNullOnly, IsNotNullOnly, IsNullOr, IsNotNullOr };

// Spelled as the saved forms know it.
enum class FilterConjuction { And, Or };

// Days since 30 December 1899, the fraction being the time of day; 0 means "not set".
struct DateRange
{
    double fromDate = 0;
    double toDate = 0;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// A value the user typed (or a saved search held) that a search cannot use; the message names the
// field and says why.
class FilterInputError : public Error
{
public:
    using Error::Error;
};

} // namespace ek
