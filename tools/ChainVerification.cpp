/*
 * Runs the custody-seal room check on a database and times it, then prints the outcome in the same
 * way for ekadmin verify and for a restore; printChainVerification also turns the check into an
 * exit code.
 */
#include "tools/ChainVerification.h"

#include "tools/Ekadmin.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace ek::tools {

ChainVerification verifyChains(WdSqlDatabase& db, const custodyseals::RoomProgress& progress)
{
    // Only the checkRoom call is timed.
    QElapsedTimer clock;
    clock.start();
    ChainVerification verification;
    verification.check = custodyseals::checkRoom(db, progress);
    verification.milliseconds = clock.elapsed();
    return verification;
}

custodyseals::RoomProgress chainProgressPrinter(QTextStream& err)
{
    return [&err](qint64 items) {
        // \r rewrites the count in place; no newline is written, so the caller must end the line.
        err << QStringLiteral("\rVerifying custody chains: %1 items").arg(items);
        err.flush();
    };
}

int printChainVerification(const ChainVerification& verification, QTextStream& out)
{
    const custodyseals::RoomCheck& check = verification.check;
    for (const custodyseals::BrokenLink& b : check.broken) {
        // A link without an entry key is the item's head; otherwise the text names the entry with
        // its date and time.
        const QString link = b.entryKey.isEmpty() ? QStringLiteral("item head")
                                                  : QStringLiteral("entry %1 of %2 %3").arg(b.entryKey, b.date, b.time);
        out << QStringLiteral("%1: %2 at %3\n").arg(b.evpNo, custodyseals::problemText(b.problem), link);
    }
    out << QStringLiteral("%1 items and %2 custody entries verified in %3 s: %4\n")
               .arg(check.items)
               .arg(check.entries)
               .arg(double(verification.milliseconds) / 1000.0, 0, 'f', 1)
               .arg(check.broken.isEmpty() ? QStringLiteral("every chain is intact.")
                                           : check.broken.size() == 1 ? QStringLiteral("1 item has a broken chain.")
                                                                      : QStringLiteral("%1 items have a broken chain.").arg(check.broken.size()));
    return check.broken.isEmpty() ? ExitOk : ExitChainsBroken;
}

} // namespace ek::tools
