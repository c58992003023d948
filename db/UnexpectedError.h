#pragma once

#include <exception>
#include <functional>

namespace ek {

// Errors that no caller expected go to the crash reporter: they are never swallowed. Until the
// program installs its crash reporter here, the error box shows their message.
using UnexpectedErrorHandler = std::function<void(const std::exception& error)>;

void setUnexpectedErrorHandler(UnexpectedErrorHandler handler);
void reportUnexpectedError(const std::exception& error);

} // namespace ek
