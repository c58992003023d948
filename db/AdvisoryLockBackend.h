#pragma once

#include "db/LockBackend.h"

#include <memory>

namespace ek {

class WdSqlDatabase;

// PostgreSQL's record locks: session advisory locks of the connection, with the holders' details in
// the RecordLocks table of the locked rows' database.
std::unique_ptr<LockBackend> createAdvisoryLockBackend(WdSqlDatabase& connection);

} // namespace ek
