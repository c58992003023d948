#pragma once

namespace ek {

class StartupSequence;

// Registers the evidence module's factory with start-up. The module follows every login of the
// program's access module (its user name and agency restrict the main list).
void registerEvidenceModule(StartupSequence& sequence);

} // namespace ek
