#pragma once

namespace ek {

class EvidenceRights;
class StartupSequence;

// Registers the access module as the start-up's first module and makes it the program's.
void registerAccessModule(StartupSequence& sequence);

// Asked before the main window is first shown: logs the user in (once per run) and answers whether
// the program may go on. False ends the program: after a cancelled login without a word, for a user
// without the run right after "You do not have sufficient rights to access this module", and after
// an unexpected failure once the crash reporter has shown it.
bool admitToEvidenceModule(EvidenceRights& rights);

} // namespace ek
