#pragma once

namespace ek {

class StartupSequence;

// Registers the name-index module's factory with start-up: the master name index that the record
// view adds persons from.
void registerNameIndexModule(StartupSequence& sequence);

} // namespace ek
