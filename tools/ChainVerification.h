#pragma once

#include "db/CustodySeals.h"

class QTextStream;

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

// The custody chains of every item of a suite checked in one ordered pass, by `ekadmin verify` and
// by a restore on the suite it restored, and reported the same way by both.
struct ChainVerification
{
    custodyseals::RoomCheck check;
    qint64 milliseconds = 0;
};

// Runs on the evidence database of the connection. Raises DbError.
ChainVerification verifyChains(WdSqlDatabase& db, const custodyseals::RoomProgress& progress = {});

// The items read so far on one line of the error stream, rewritten in place.
custodyseals::RoomProgress chainProgressPrinter(QTextStream& err);

// Each broken item with its first broken link, then what was checked and the verdict, one line each.
// Returns the exit code: ExitOk, or ExitChainsBroken when any chain is broken.
int printChainVerification(const ChainVerification& verification, QTextStream& out);

} // namespace ek::tools
