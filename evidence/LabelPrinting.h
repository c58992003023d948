#pragma once

#include <QString>

class QWidget;

namespace ek {

class EvidenceModule;

// The Label commands: the label of one item or one storage location in the print preview, from where
// the user prints it or saves it as PDF. A number that names nothing, and every other failure, is told
// through the prompter and nothing is shown. True when the preview was shown; returns when it closed.
bool printEvidenceLabel(EvidenceModule& module, const QString& evpNo, QWidget* parent);
bool printLocationLabel(EvidenceModule& module, qint64 locNo, QWidget* parent);

} // namespace ek
