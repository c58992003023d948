#include "db/PasswordHash.h"

#include "db/Error.h"

#include <QMutex>
#include <sodium.h>

namespace ek {

namespace {

QMutex limitsMutex;
PasswordHashLimits currentLimits = PasswordHashLimits::interactive();

void ensureSodium()
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("The password library could not be started."));
}

// The password's bytes, wiped when they go out of scope.
class SecretBytes
{
  public:
    explicit SecretBytes(const QString& text) : m_bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), std::size_t(m_bytes.size())); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    const char* data() const { return m_bytes.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(m_bytes.size()); }

  private:
    QByteArray m_bytes;
};

} // namespace

PasswordHashLimits PasswordHashLimits::interactive()
{
    return {crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE, crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE};
}

PasswordHashLimits PasswordHashLimits::minimum()
{
    return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

void setPasswordHashLimits(const PasswordHashLimits& limits)
{
    QMutexLocker lock(&limitsMutex);
    currentLimits = limits;
}

PasswordHashLimits passwordHashLimits()
{
    QMutexLocker lock(&limitsMutex);
    return currentLimits;
}

QString hashPassword(const QString& password)
{
    ensureSodium();
    const PasswordHashLimits limits = passwordHashLimits();
    const SecretBytes secret(password);
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, secret.data(), secret.size(), limits.opsLimit, limits.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Error(QStringLiteral("The password could not be encrypted: not enough memory."));
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString& storedHash, const QString& password)
{
    if (!isArgon2idHash(storedHash))
        return false;
    ensureSodium();
    const QByteArray hash = storedHash.toLatin1();
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(hash.constData(), secret.data(), secret.size()) == 0;
}

bool isArgon2idHash(const QString& storedHash)
{
    return storedHash.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

} // namespace ek
