#pragma once

namespace ek {

class StartupSequence;

// Registers the access module as the start-up's first module and makes it the program's.
void registerAccessModule(StartupSequence& sequence);

} // namespace ek
