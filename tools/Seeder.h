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
    qint64 namedPersons = 0;          // persons added to the name index (MNI) before the items
    int batchSize = 10000;            // items, or name-index persons, per transaction
    std::uint64_t seed = 1;           // the same seed and suite give the same items
    QDate today = QDate::currentDate();
    int years = 12;                   // items are spread over this many years up to today's
    // The persons below are drawn from the suite's name index and the persons added to it.
    bool withOffenseReports = false;  // offense reports (OFFENSE, OFF_PRP, off_per) behind the items
    bool withPersons = false;         // persons of the items (EVP_PER) and the items' person keys
    bool withAnalysis = false;        // analysis tasks of some evidence items
    std::function<void(qint64 done, qint64 total)> progress; // after every committed batch
};

struct SeedResult
{
    qint64 items = 0;
    qint64 custodyEntries = 0;
    qint64 namedPersons = 0;       // MNI
    qint64 namedPersonAddresses = 0; // MNIADDRESS
    qint64 persons = 0;            // EVP_PER
    qint64 offenses = 0;
    qint64 offensePersons = 0;     // off_per
    qint64 offenseProperty = 0;
    qint64 analysisTasks = 0;
};

// Adds property items with realistic custody chains (1 to 6 entries each) to a suite, numbered
// after the property and offense numbers already in use, and raises the suite's number counters
// past them; first, when asked, persons to the name index, numbered after those in it. Works
// through one connection to the Evidence database, in batches of batchSize items (or persons) per
// transaction; a failure leaves the batches already committed.
SeedResult seedItems(WdSqlDatabase& evidence, const SuiteReferenceData& reference, const SeedOptions& options);

} // namespace ek::tools
