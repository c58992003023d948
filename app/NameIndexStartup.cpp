/*
 * Registers a factory that builds the name-index module with its own configuration and records it
 * as the program instance before start-up takes ownership of it.
 */
#include "app/NameIndexStartup.h"

#include "app/StartupSequence.h"
#include "db/WardlineIni.h"
#include "offense/NameIndexModule.h"

namespace ek {

void registerNameIndexModule(StartupSequence& sequence)
{
    sequence.setModuleFactory(StartupModule::Mni, [](StartupSequence& s) -> std::unique_ptr<QObject> {
        auto module = std::make_unique<NameIndexModule>(s.createConfiguration());
        NameIndexModule::setProgramInstance(module.get());
        return module;
    });
}

} // namespace ek
