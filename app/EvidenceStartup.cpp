/*
 * Registers the start-up factory that creates the evidence module and ties it to the access
 * module's logins. When an access module exists, reference data are opened while the user types
 * and again after login. Each completed login passes the user, agency and user details to the
 * module. The module is published as the program's evidence instance before start-up takes
 * ownership of it.
 */
#include "app/EvidenceStartup.h"

#include "access/AccessModule.h"
#include "app/StartupSequence.h"
#include "db/WardlineIni.h"
#include "evidence/EvidenceModule.h"

namespace ek {

void registerEvidenceModule(StartupSequence& sequence)
{
    sequence.setModuleFactory(StartupModule::Evidence, [](StartupSequence& s) -> std::unique_ptr<QObject> {
        auto module = std::make_unique<EvidenceModule>(s.createConfiguration());
        // Without an access module the evidence module is still created but never receives a
        // login.
        if (AccessModule* access = AccessModule::programInstance()) {
            EvidenceModule* evidence = module.get();
            // The lists the windows pick from are read while the user types; after the login, those
            // that could not be read then.
            access->addWorkWhileWaiting(evidence, [evidence] { evidence->openReferenceData(); });
            access->addAfterLoginEvent(evidence, [evidence](AccessModule& sender) {
                evidence->openReferenceData();
                const QString login = sender.userName();
                evidence->applyLogin(login, sender.agencyAbbrev(), sender.allowAllAgencyAccess());
                evidence->setUserDetails(sender.getLoginPerNo(login), sender.getUserLongName(login, false),
                                         sender.getUserUnit(login));
            });
        }
        EvidenceModule::setProgramInstance(module.get());
        return module;
    });
}

} // namespace ek
