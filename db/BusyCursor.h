#pragma once

#include <functional>

namespace ek {

// Shows the wait cursor for the lifetime of the scope. The data layer has no windows: the
// application installs what "busy" looks like; without it the scope does nothing.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    static void install(std::function<void()> begin, std::function<void()> end);
};

} // namespace ek
