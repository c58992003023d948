#pragma once

#include "tools/SuiteReferenceData.h"

#include <QDate>
#include <cstdint>
#include <functional>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

struct SeedOptions
{
    qint64 items = 0;
    int batchSize = 10000;            // items per transaction
    std::uint64_t seed = 1;           // the same seed and suite give the same items
    QDate today = QDate::currentDate();
    int years = 12;                   // items are spread over this many years up to today's
    bool withOffenseReports = false;  // offense reports (OFFENSE, OFF_PRP, off_per) behind the items
    bool withPersons = false;         // persons of the items (EVP_PER) and the items' person keys
    bool withAnalysis = false;        // analysis tasks of some evidence items
    std::function<void(qint64 done, qint64 total)> progress; // after every committed batch
};

struct SeedResult
{
    qint64 items = 0;
    qint64 custodyEntries = 0;
    qint64 persons = 0;
    qint64 offenses = 0;
    qint64 offenseProperty = 0;
    qint64 analysisTasks = 0;
};

// Adds property items with realistic custody chains (1 to 6 entries each) to a suite, numbered
// after the property and offense numbers already in use, and raises the suite's number counters
// past them. Works through one connection to the Evidence database, in batches of batchSize items
// per transaction; a failure leaves the batches already committed.
SeedResult seedItems(WdSqlDatabase& evidence, const SuiteReferenceData& reference, const SeedOptions& options);

} // namespace ek::tools
