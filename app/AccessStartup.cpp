/*
 * Gives start-up the factory that builds the access module.
 */
#include "app/AccessStartup.h"

#include "access/AccessModule.h"
#include "app/StartupSequence.h"

namespace ek {

void registerAccessModule(StartupSequence& sequence)
{
    sequence.setModuleFactory(StartupModule::Access, [](StartupSequence&) -> std::unique_ptr<QObject> {
        auto module = std::make_unique<AccessModule>();
        // Set before returning so that modules built afterwards, such as configuration, reach it
        // through programInstance.
        AccessModule::setProgramInstance(module.get());
        return module;
    });
}

} // namespace ek
