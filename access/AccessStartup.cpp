/*
 * Wires the access module into start-up and gates entry to the evidence module: the factory builds
 * the AccessModule and records it as the program instance before handing over ownership, and the
 * gate turns the run-right check into a yes or no.
 */
#include "access/AccessStartup.h"

#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "app/StartupSequence.h"
#include "db/Prompter.h"
#include "db/UnexpectedError.h"

namespace ek {

void registerAccessModule(StartupSequence& sequence)
{
    sequence.setModuleFactory(StartupModule::Access, [](StartupSequence&) -> std::unique_ptr<QObject> {
        auto module = std::make_unique<AccessModule>();
        AccessModule::setProgramInstance(module.get());
        return module;
    });
}

bool admitToEvidenceModule(EvidenceRights& rights)
{
    try {
        if (rights.hasEvidenceRunAccess())
            return true;
        // With no login name the user cancelled, so false is returned without a message.
        if (!rights.evidenceLoginName().isEmpty())
            prompter().error(QStringLiteral("You do not have sufficient rights to access this module"));
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
    return false;
}

} // namespace ek
