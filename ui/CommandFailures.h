#pragma once

#include <functional>

namespace ek {

// Runs a window's command. A refusal the user must see (an Error that is not a database error, and a
// record lock held by another workstation) goes to the error box; any other failure to the crash
// reporter. Either way the window stays as it was. True when the command ran to its end.
bool runShowingRefusals(const std::function<void()>& command);

} // namespace ek
