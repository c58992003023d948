/*
 * Sends unexpected errors to one process-wide handler. Without a handler, the error box shows an
 * Error's own message, or else the exception's what() text.
 */
#include "db/UnexpectedError.h"

#include "db/Error.h"
#include "db/Prompter.h"

namespace ek {

namespace {

UnexpectedErrorHandler& installedHandler()
{
    static UnexpectedErrorHandler handler;
    return handler;
}

} // namespace

void setUnexpectedErrorHandler(UnexpectedErrorHandler handler)
{
    installedHandler() = std::move(handler);
}

void reportUnexpectedError(const std::exception& error)
{
    if (installedHandler()) {
        installedHandler()(error);
        return;
    }
    const auto* ours = dynamic_cast<const Error*>(&error);
    prompter().error(ours ? ours->message() : QString::fromUtf8(error.what()));
}

} // namespace ek
