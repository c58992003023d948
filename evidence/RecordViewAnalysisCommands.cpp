#include "evidence/RecordViewAnalysisCommands.h"

#include "db/Prompter.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"

#include <QDateTime>

namespace ek::recordview {

namespace {

bool hasTask(const WdMSQuery& tasks)
{
    return tasks.isActive() && tasks.currentRow() >= 0 && !tasks.text(QStringLiteral("EvpNo")).trimmed().isEmpty();
}

// What the dialog left unposted is not kept; the list shows the tasks as stored, whatever happened.
void editInDialog(WdMSQuery& tasks, const AnalysisTaskEditor& editor)
{
    try {
        editor(tasks);
    } catch (...) {
        tasks.cancel();
        tasks.refresh();
        throw;
    }
    tasks.cancel();
    tasks.refresh();
}

} // namespace

void addAnalysisTask(EvidenceModule& module, const AnalysisTaskEditor& editor)
{
    WdMSQuery& tasks = module.qryAnalysis();
    tasks.append();
    tasks.setValue(QStringLiteral("Effective"), QDateTime::currentDateTime());
    // The list reads the creator's user name with the rows; a new row shows it before it is read.
    tasks.setValue(QStringLiteral("CreatedByUserName"), module.userName());
    editInDialog(tasks, editor);
}

bool editAnalysisTask(EvidenceModule& module, const AnalysisTaskEditor& editor)
{
    WdMSQuery& tasks = module.qryAnalysis();
    if (!hasTask(tasks))
        return false;
    editInDialog(tasks, editor);
    return true;
}

bool deleteAnalysisTask(EvidenceModule& module)
{
    WdMSQuery& tasks = module.qryAnalysis();
    if (!hasTask(tasks)) {
        prompter().information(QStringLiteral("There is no Analysis task to delete!"));
        return false;
    }
    if (prompter().confirm(QStringLiteral("Are you sure you want to delete the selected Analysis task?")) != PromptAnswer::Yes)
        return false;
    tasks.deleteRecord();
    tasks.refresh();
    return true;
}

} // namespace ek::recordview
