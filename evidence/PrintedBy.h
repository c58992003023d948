#pragma once

#include <QDateTime>
#include <QString>

namespace ek {

class EvidenceModule;

// The line at the foot of a report that says who printed it and when: "Printed by: " with the user's
// name (trimmed) and the moment in the workstation's date and time formats.
QString printedByText(const QString& userName, const QDateTime& when);
// The same for the logged-in user: the full name, or the login name where there is none.
QString printedByText(const EvidenceModule& module, const QDateTime& when);

} // namespace ek
