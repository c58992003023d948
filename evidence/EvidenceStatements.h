#pragma once

#include "db/SqlDialect.h"

#include <QString>
#include <QStringList>

// The statement texts of the evidence module, line by line as the SQL text routines edit them. The
// few expressions that the engines write differently are built for the connection's engine.
namespace ek::evidencesql {

// The exhibit number right-aligned in 15 characters, for sorting.
QString exhibitNoPadded();

QStringList mainList(Engine engine);
QStringList viewItem();
QStringList custodyEntries();
QStringList persons();
QStringList images();
QStringList analysisTasks();
QStringList locationLookup();
QStringList analysisChoices(const QString& table);
QStringList propertyTypes();
QStringList propertyInUse();
QStringList scannedItem(Engine engine);
QStringList exportList(Engine engine);
// The evidence listing's statement, with the condition line "F.EvpNo <> ''" after its WHERE line.
QStringList listingReport(Engine engine);
QStringList choices(int groupId);
QStringList offenseReportPersonTypes();
QStringList offenseNumbers();
QStringList offenseProperty();
QStringList offensePersons();

} // namespace ek::evidencesql
