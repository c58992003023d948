/*
 * Wraps libsodium's argon2id for storing and checking passwords, and for the split check in which
 * only the server holds the stored hash. hashPassword uses process-wide limits guarded by a mutex,
 * while verifyPassword reads the limits from the stored string. passwordHashPrefix and
 * passwordCandidate split a stored hash at its last "$". Both parse it with one regular
 * expression, the prefix's costs are bounded, and the candidate is the raw hash re-encoded the way
 * the stored string ends. SecretBytes wipes each UTF-8 copy of a password when it leaves scope.
 */
#include "db/PasswordHash.h"

#include "db/Error.h"

#include <QMutex>
#include <QRegularExpression>
#include <sodium.h>

namespace ek {

namespace {

// Guards currentLimits, which setPasswordHashLimits may change while another thread hashes.
QMutex limitsMutex;
PasswordHashLimits currentLimits = PasswordHashLimits::interactive();

void ensureSodium()
{
    // sodium_init returns 1 when the library is already started, so calling this before every
    // operation is harmless; only a negative result is a failure.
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
    // Sized for the library's text form together with its terminating NUL.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, secret.data(), secret.size(), limits.opsLimit, limits.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Error(QStringLiteral("The password could not be encrypted: not enough memory."));
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString& storedHash, const QString& password)
{
    // Checked before the library is started, so an empty or foreign hash is refused at once.
    if (!isArgon2idHash(storedHash))
        return false;
    ensureSodium();
    const QByteArray hash = storedHash.toLatin1();
    // A string that would not fit the library's hash buffer with its terminating NUL is refused
    // before it reaches the library.
    if (hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const SecretBytes secret(password);
    return crypto_pwhash_str_verify(hash.constData(), secret.data(), secret.size()) == 0;
}

bool isArgon2idHash(const QString& storedHash)
{
    return storedHash.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

namespace {

// "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>", with the hash after one more "$" or not.
const QRegularExpression& hashFormat()
{
    // Group 1 is the prefix, groups 2 to 4 are memory in KiB, passes and lanes, group 5 is the
    // salt, and group 6 is the optional "$hash" tail.
    static const QRegularExpression format(
        QStringLiteral("^(\\$argon2id\\$v=19\\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=([0-9]{1,3})\\$([A-Za-z0-9+/]+))(\\$[A-Za-z0-9+/]+)?$"));
    return format;
}

// What a hash may cost a workstation: the prefix comes from the server, and a prefix asking for more
// would let whoever controls it make every login hang or run out of memory.
constexpr unsigned long long maximumPasses = 64;
constexpr std::size_t maximumMemory = crypto_pwhash_argon2id_MEMLIMIT_SENSITIVE;
// The length of the hash in the library's text form.
constexpr std::size_t storedHashBytes = 32;

QByteArray fromBase64(const QString& text)
{
    const QByteArray in = text.toLatin1();
    // Base64 decodes to fewer bytes than it has characters, so the input length is always enough
    // room.
    QByteArray out(in.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), std::size_t(out.size()), in.constData(),
                          std::size_t(in.size()), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
        return {};
    out.truncate(qsizetype(length));
    return out;
}

QString toBase64(const unsigned char* bytes, std::size_t size)
{
    // The encoded length counts the terminating NUL, where fromLatin1 stops. Example: 32 bytes
    // give 43 characters.
    QByteArray out(qsizetype(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)), '\0');
    sodium_bin2base64(out.data(), std::size_t(out.size()), bytes, size, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    return QString::fromLatin1(out.constData());
}

} // namespace

QString passwordHashPrefix(const QString& storedHash)
{
    const QRegularExpressionMatch match = hashFormat().match(storedHash);
    // Needs the hash tail, so a bare prefix gives empty. Example:
    // "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>" gives everything before "$<hash>".
    return match.hasMatch() && match.hasCaptured(6) ? match.captured(1) : QString();
}

QString passwordCandidate(const QString& prefix, const QString& password)
{
    const QRegularExpressionMatch match = hashFormat().match(prefix);
    if (!match.hasMatch() || match.hasCaptured(6))
        return {};
    const unsigned long long kib = match.captured(2).toULongLong();
    const unsigned long long passes = match.captured(3).toULongLong();
    // The library makes and checks hashes of one lane only.
    if (match.captured(4) != QLatin1String("1"))
        return {};
    // Memory is tested against the cap in KiB first, so kib * 1024 is only formed for values in
    // range. Example: m=65536 (64 MiB) passes the test, while t=0 is refused.
    if (kib > maximumMemory / 1024 || kib * 1024 < crypto_pwhash_argon2id_MEMLIMIT_MIN || passes > maximumPasses
        || passes < crypto_pwhash_argon2id_OPSLIMIT_MIN)
        return {};
    const QByteArray salt = fromBase64(match.captured(5));
    // The salt must decode to exactly the library's salt length.
    if (salt.size() != crypto_pwhash_argon2id_SALTBYTES)
        return {};
    ensureSodium();
    const SecretBytes secret(password);
    unsigned char hash[storedHashBytes];
    // Uses the prefix's own passes and memory, so for the right password the candidate equals the
    // stored hash's tail.
    if (crypto_pwhash(hash, sizeof hash, secret.data(), secret.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                      passes, std::size_t(kib * 1024), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw Error(QStringLiteral("The password could not be encrypted: not enough memory."));
    const QString candidate = toBase64(hash, sizeof hash);
    // The raw hash is wiped once it has been encoded.
    sodium_memzero(hash, sizeof hash);
    return candidate;
}

} // namespace ek
