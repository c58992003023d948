#pragma once

#include <functional>

namespace ek {

// Told after each item of a bulk command; answering false stops it before the next item.
struct BulkProgress
{
    std::function<bool(int done, int total)> step;
    bool report(int done, int total) const { return !step || step(done, total); }
};

} // namespace ek
