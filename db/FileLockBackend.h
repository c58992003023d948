#pragma once

#include "db/LockBackend.h"

#include <QString>
#include <memory>

namespace ek {

// SQLite's record locks: byte locks on shared lock files in `folder` (beside the database), with the
// holders' details in holder files there. `guardedFile` is the database, whose access the files take.
std::unique_ptr<LockBackend> createFileLockBackend(QString folder, QString guardedFile);

} // namespace ek
