/*
 * Registers the inventory module's factory and keeps a guarded pointer to the module it creates,
 * for dtmInventory.
 */
#include "app/InventoryStartup.h"

#include "app/StartupSequence.h"
#include "evidence/EvidenceModule.h"
#include "inventory/InventoryModule.h"

#include <QPointer>

namespace ek {

namespace {

QPointer<inventory::InventoryModule>& instance()
{
    // A QPointer turns null by itself when the module is destroyed, so dtmInventory never returns
    // a dangling pointer.
    static QPointer<inventory::InventoryModule> module;
    return module;
}

} // namespace

void registerInventoryModule(StartupSequence& sequence)
{
    sequence.setModuleFactory(StartupModule::Inventory, [](StartupSequence&) -> std::unique_ptr<QObject> {
        EvidenceModule* evidence = EvidenceModule::programInstance();
        // No evidence module means no inventory module; the factory returns null.
        if (!evidence)
            return nullptr;
        auto module = std::make_unique<inventory::InventoryModule>(evidence->dbEvidence());
        instance() = module.get();
        return module;
    });
}

inventory::InventoryModule* dtmInventory()
{
    return instance();
}

} // namespace ek
