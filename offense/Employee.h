#pragma once

#include <QString>

namespace ek {

// One employee as the lookup hands it back to the window that asked: all five values empty when the
// assignment was removed.
struct Employee
{
    QString perNo;
    QString name;
    QString callNo;
    QString unit;
    QString agency;

    bool operator==(const Employee&) const = default;
};

// The column an incremental search of the employee lookup looks in.
enum class SearchField { Name, CallNo, PerNo, Unit };

} // namespace ek
