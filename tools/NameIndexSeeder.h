#pragma once

#include "tools/BulkInserter.h"
#include "tools/SuiteReferenceData.h"

#include <QDate>
#include <QVector>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

class KeySequence;
class SampleRandom;

// Sample persons of the master name index (MNI..MNI), each with one or two addresses
// (MNI..MNIADDRESS): adults and juveniles, some with a middle name or a "JR", numbered "M" and
// digits after the highest such number already in the index, so that a second run never collides
// with the first. The same random source gives the same persons. The caller owns the transaction:
// add() may be called once per batch, each inside a transaction of its own.
class NameIndexSeeder
{
public:
    // Reads the highest number in use; `today` dates the births and the addresses.
    NameIndexSeeder(WdSqlDatabase& db, SampleRandom& random, KeySequence& keys, const QDate& today);
    NameIndexSeeder(const NameIndexSeeder&) = delete;
    NameIndexSeeder& operator=(const NameIndexSeeder&) = delete;

    // Writes `count` persons and their addresses and appends the persons to `added`.
    void add(qint64 count, QVector<SuiteReferenceData::NamedPerson>& added);

    qint64 personsWritten() const { return m_persons.rowsWritten(); }
    qint64 addressesWritten() const { return m_addresses.rowsWritten(); }

    // The highest number of the form "M" and digits (any letter case) in the name index, 0 when none.
    static qint64 highestNumberInUse(WdSqlDatabase& db);

private:
    SuiteReferenceData::NamedPerson nextPerson();

    SampleRandom& m_random;
    KeySequence& m_keys;
    QDate m_today;
    qint64 m_last;
    BulkInserter m_persons;
    BulkInserter m_addresses;
};

// Adds `count` persons to the name index inside the caller's transaction, as NameIndexSeeder does.
QVector<SuiteReferenceData::NamedPerson> addNameIndexPersons(WdSqlDatabase& db, qint64 count,
                                                             SampleRandom& random, KeySequence& keys,
                                                             const QDate& today);

} // namespace ek::tools
