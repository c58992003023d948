#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

namespace ek {

class DataSet;
class EvidenceModule;
class WdMSQuery;

struct ExportColumn
{
    QString field;
    QString title;
    // Flags are stored as numbers; a logical column writes them as True/False.
    bool logical = false;
};
const QList<ExportColumn>& evidenceExportColumns();

// One value as the export file holds it: text in double quotes with inner quotes doubled, dates as
// M/D/YYYY (with the time, H:MM:SS, when it is not midnight), logical values True/False, numbers
// with a "." and no thousands separators, zero numbers and missing values empty. `type` is the
// field's type, which decides how a missing value is written (text: an empty quoted value).
QString exportValueText(const QVariant& value, QMetaType::Type type, bool logical = false);

// The owner's name of an export row: the name index's full name when the index has a last name,
// else the name of the owner's person row.
QString exportOwnerName(const DataSet& row);

// Gives `target` the main list's current condition with its parameter values bound (never written
// into the text), so that a report or an export covers exactly the rows the list shows. The
// condition replaces every line after the target's line reading "WHERE"; its ORDER BY stays.
void applyMainListCondition(WdMSQuery& target, const WdMSQuery& mainList);

// The listing report's statement (qryEvidenceListingRpt) for all rows of the main list's search.
void prepareListingForAllSearchResults(EvidenceModule& module);

// Opens qryExport with the main list's condition (parameters bound, not inlined) ordered by
// `orderBy`, writes the CSV to `path` through a temporary file renamed at the end; returns the rows
// written. Raises Error on failure and leaves nothing under `path`. An empty result writes no file
// (and leaves a file already there as it was). qryExport is closed afterwards, also on failure.
int exportEvidence(EvidenceModule& module, const QString& orderBy, const QString& path);

} // namespace ek
