/*
 * Runs a command and shows a lock error or other refusal as its own message, while database errors
 * and other standard exceptions are reported as unexpected. It returns true only when the command
 * finished.
 */
#include "ui/CommandFailures.h"

#include "db/Error.h"
#include "db/Prompter.h"
#include "db/RecordLocks.h"
#include "db/UnexpectedError.h"

namespace ek {

bool runShowingRefusals(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (const WdDbLockError& e) {
        prompter().error(e.message());
    } catch (const DbError& e) {
        reportUnexpectedError(e);
    } catch (const Error& e) {
        prompter().error(e.message());
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
    return false;
}

} // namespace ek
