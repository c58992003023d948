#include "app/ConfigStartup.h"

#include "access/AccessModule.h"
#include "app/StartupSequence.h"
#include "config/MastCfgModule.h"
#include "db/WardlineIni.h"

namespace ek {

void registerMastCfgModule(StartupSequence& sequence)
{
    sequence.setModuleFactory(StartupModule::MastCfg, [](StartupSequence& s) -> std::unique_ptr<QObject> {
        auto module = std::make_unique<MastCfgModule>(s.createConfiguration());
        // The access module, created before this one, learns the agency at login.
        module->setUserPrimaryAgencyProvider([] {
            const AccessModule* access = AccessModule::programInstance();
            return access ? access->agencyAbbrev() : QString();
        });
        // The work after the login reads the configuration.
        if (AccessModule* access = AccessModule::programInstance())
            access->addConnectionForAfterLogin(module->dbCFG());
        return module;
    });
}

} // namespace ek
