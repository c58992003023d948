#pragma once

namespace ek {

class StartupSequence;

namespace inventory {
class InventoryModule;
}

// Registers the inventory module's factory with start-up: created after the evidence module, on its
// evidence connection.
void registerInventoryModule(StartupSequence& sequence);

// The program's inventory module (dtmInventory); null before start-up made it.
inventory::InventoryModule* dtmInventory();

} // namespace ek
