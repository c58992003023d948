#pragma once

#include <functional>

namespace ek {

class DataSet;
class EvidenceModule;

// The record view's analysis-task commands as the user meets them: the task dialog, the questions
// and the messages, around the item's task list qryAnalysis. They need nothing of the record view
// window: the module with qryViewEvp on the item and qryAnalysis open on its tasks, and the dialog.
//
// The record view passes the task dialog with the employee connection of the shared configuration
// module, for example
//     recordview::addAnalysisTask(module, AnalysisTaskDialog::editor(dtmMastCfg()->dbEmpMast(), this));
// Tests pass a function that fills the row and posts or cancels it.
namespace recordview {

// Shows the task dialog on the task row of qryAnalysis: a new row in insert state, or the current
// task. The dialog posts the row when the user confirms and cancels it otherwise.
using AnalysisTaskEditor = std::function<void(DataSet& task)>;

// A new task of the item, effective now and assigned to the logged-in user, entered in the dialog.
// The task list is read again afterwards, also when the dialog failed; a row the dialog left
// unposted is discarded.
void addAnalysisTask(EvidenceModule& module, const AnalysisTaskEditor& editor);
// The dialog on the current task, then the list read again; false when the item has no task.
bool editAnalysisTask(EvidenceModule& module, const AnalysisTaskEditor& editor);
// Deletes the current task after the user confirms; false when nothing was deleted.
bool deleteAnalysisTask(EvidenceModule& module);

} // namespace recordview
} // namespace ek
