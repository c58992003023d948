#pragma once

#include <functional>

namespace ek {

class DataSet;
class EvidenceModule;

// The record view's custody commands as the user meets them: the entry dialog, the refusals, the
// question whether to archive and the messages, around the custody rules of CustodyRecordView.
namespace recordview {

enum class AddCocResult { Refused, Cancelled, Added, Archived };
// Shows the entry dialog on a new entry row (in insert state) of the item in qryViewEvp; the dialog
// fills it and returns true to keep it. On Archived the record view closes.
using CocEntryDialog = std::function<bool(DataSet& entry)>;
AddCocResult addCoc(EvidenceModule& module, const CocEntryDialog& dialog);

// Deletes the entry selected in qryEvpCoc after the user confirms; false when nothing was deleted.
bool deleteCoc(EvidenceModule& module);

} // namespace recordview
} // namespace ek
