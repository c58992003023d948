/*
 * Calls the installed begin hook when a BusyCursor is made and the end hook when it is destroyed.
 * A hook that is empty is skipped.
 */
#include "db/BusyCursor.h"

namespace ek {

namespace {
std::function<void()>& beginHook()
{
    // Built on first call, so install() works whenever it runs.
    static std::function<void()> f;
    return f;
}
std::function<void()>& endHook()
{
    static std::function<void()> f;
    return f;
}
} // namespace

BusyCursor::BusyCursor()
{
    if (beginHook())
        beginHook()();
}

BusyCursor::~BusyCursor()
{
    if (endHook())
        endHook()();
}

void BusyCursor::install(std::function<void()> begin, std::function<void()> end)
{
    // Replaces both hooks; empty functions make every later scope do nothing.
    beginHook() = std::move(begin);
    endHook() = std::move(end);
}

} // namespace ek
