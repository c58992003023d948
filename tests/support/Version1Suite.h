#pragma once

#include "tests/support/TestDatabases.h"

#include <QStringList>

namespace ek::test {

// The statements that made one suite database at schema version 1 on the engine, as the first
// programs ran them (tests/support/fixtures). Empty for a database they did not know.
QStringList version1Statements(Engine engine, const QString& suiteDatabase);

// Makes every database of `dbs` (all of the suite's) what a suite at schema version 1 is: the tables
// the first programs made, no version recorded, and no table of record-lock holders, which those
// programs made only on their first lock.
void createVersion1Suite(const TestDatabases& dbs);

} // namespace ek::test
