/*
 * Builds the footer line that says who printed a report and when. The module overload picks the
 * name and passes it to the string overload.
 */
#include "evidence/PrintedBy.h"

#include "evidence/EvidenceModule.h"
#include "search/FilterDates.h"

namespace ek {

QString printedByText(const QString& userName, const QDateTime& when)
{
    return QStringLiteral("Printed by: ") + userName.trimmed() + QLatin1Char(' ') + filterdates::momentText(when);
}

QString printedByText(const EvidenceModule& module, const QDateTime& when)
{
    // A long name made only of spaces counts as missing, so the login name is used instead.
    return printedByText(module.longName().trimmed().isEmpty() ? module.userName() : module.longName(), when);
}

} // namespace ek
