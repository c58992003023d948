#pragma once

namespace ek {

class StartupSequence;

// Registers the shared configuration module's factory with start-up. Its agency questions are about
// the primary agency of the user that the program's access module logged in.
void registerMastCfgModule(StartupSequence& sequence);

} // namespace ek
