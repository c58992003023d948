#pragma once

#include <QString>
#include <cstddef>

// Stored passwords are argon2id hashes in libsodium's text form ("$argon2id$v=19$m=...,t=...,p=1$..."),
// which carries its own salt and limits. A password itself is never stored, logged or put into SQL.
namespace ek {

struct PasswordHashLimits
{
    unsigned long long opsLimit = 0;
    std::size_t memLimit = 0;

    // What a login should cost on a workstation (about 0.1 s, 64 MiB).
    static PasswordHashLimits interactive();
    // The cheapest limits the library accepts: for tests only.
    static PasswordHashLimits minimum();
};

// The limits new hashes are made with; interactive() until changed. Verification reads the limits
// from the stored hash, so changing them never locks anyone out.
void setPasswordHashLimits(const PasswordHashLimits& limits);
PasswordHashLimits passwordHashLimits();

// Raises ek::Error when the hash cannot be made (out of memory).
QString hashPassword(const QString& password);
// False for an empty or malformed hash.
bool verifyPassword(const QString& storedHash, const QString& password);
bool isArgon2idHash(const QString& storedHash);

// On a shared server the stored hash never leaves it: the server hands out only its prefix, the part
// that says how it was made ("$argon2id$v=19$m=...,t=...,p=1$<salt>"), and compares the rest with
// the candidate the workstation makes from the typed password (db/SuitePrivileges.h).
//
// The prefix of a stored hash; empty for one that is not an argon2id hash.
QString passwordHashPrefix(const QString& storedHash);
// The hash of `password` made with the salt and limits of `prefix`, written as the stored hash ends
// after its prefix and "$" (unpadded base64). Empty when the prefix cannot be read or asks for limits
// beyond what a workstation may spend on it. Raises ek::Error when out of memory.
QString passwordCandidate(const QString& prefix, const QString& password);

} // namespace ek
