#pragma once

#include <QString>

namespace ek {

class AccessModule;

// The few rights the evidence module asks about all the time, fixed at the first question of the run:
// that question logs the user in, and the answers never change until the next start. A login that was
// cancelled or failed leaves an empty name and "XX" for every level.
class EvidenceRights
{
  public:
    // Over the program's access module as it is at the first question (none: nobody can log in).
    EvidenceRights() = default;
    explicit EvidenceRights(AccessModule& access) : m_access(&access) {}

    QString evidenceLoginName();
    QString evidencePerNo();
    QString evidenceOfficerName();
    // Suite "Dossier", module "EVIDENCE", section "RUN".
    QString evidenceRunLevel();
    QString inventoryLevel();
    QString approvalLevel();

    // May run the module at all ("LA" or "FA").
    bool hasEvidenceRunAccess();
    // May add, delete, archive and change items ("FA").
    bool hasEvidenceFullAccess();
    bool hasInventoryAccess();
    bool hasInventoryFullAccess();
    bool hasApproveInventoryFullAccess();

    bool fetched() const { return m_fetched; }

  private:
    void ensureFetched();

    AccessModule* m_access = nullptr;
    bool m_fetched = false;
    QString m_loginName;
    QString m_perNo;
    QString m_officerName;
    QString m_runLevel = QStringLiteral("XX");
    QString m_inventoryLevel = QStringLiteral("XX");
    QString m_approvalLevel = QStringLiteral("XX");
};

// The program's rights.
EvidenceRights& evidenceRights();

// Asked before the main window is first shown: logs the user in (once per run) and answers whether
// the program may go on. False ends the program: after a cancelled login without a word, for a user
// without the run right after "You do not have sufficient rights to access this module", and after
// an unexpected failure once the crash reporter has shown it.
bool admitToEvidenceModule(EvidenceRights& rights);

} // namespace ek
