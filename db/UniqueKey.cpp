#include "db/UniqueKey.h"

#include "db/Error.h"

#include <sodium.h>

namespace ek {

namespace {

void ensureSodium()
{
    // Safe to call repeatedly and from several threads, but it takes a lock each time: once is enough.
    // Only a failed start is an error, and the next call tries again.
    static const bool started = [] {
        if (sodium_init() < 0)
            throw Error(QStringLiteral("The random number source could not be started."));
        return true;
    }();
    Q_UNUSED(started);
}

} // namespace

const QString& keyAlphabet()
{
    static const QString alphabet =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|");
    return alphabet;
}

GuidBytes newGuidBytes()
{
    ensureSodium();
    GuidBytes bytes;
    randombytes_buf(bytes.data(), bytes.size());
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return bytes;
}

QString guidText(const GuidBytes& guid)
{
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(guid.data()), qsizetype(guid.size())).toHex().toUpper();
    const QString h = QString::fromLatin1(hex);
    return QStringLiteral("{%1-%2-%3-%4-%5}").arg(h.mid(0, 8), h.mid(8, 4), h.mid(12, 4), h.mid(16, 4), h.mid(20, 12));
}

QString newGuidText()
{
    return guidText(newGuidBytes());
}

QString hexDigitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f'))
            digits += c.toUpper();
    }
    return digits;
}

QString intToKeyDigits(int digits, int value)
{
    QString key;
    key.reserve(digits);
    for (int n = digits - 1; n >= 0; --n) {
        int power = 1;
        for (int i = 0; i < n; ++i)
            power *= 64;
        key += keyAlphabet().at(value / power);
        value %= power;
    }
    return key;
}

QString hexToKey(const QString& hexDigits)
{
    if (hexDigits.size() != 32)
        return {};
    bool ok = false;
    QString key = intToKeyDigits(2, hexDigits.left(2).toInt(&ok, 16));
    if (!ok)
        return {};
    for (int start = 2; start < 32; start += 3) {
        const int value = hexDigits.mid(start, 3).toInt(&ok, 16);
        if (!ok)
            return {};
        key += intToKeyDigits(2, value);
    }
    return key;
}

QString uniqueKeyFromGuid(const QString& guidText)
{
    return hexToKey(hexDigitsOnly(guidText));
}

QString uniqueKeyFromGuid(const GuidBytes& guid)
{
    // The GUID's 32 hexadecimal digits as hexToKey reads them: the first two, then groups of three.
    const auto digit = [&](int i) { return i % 2 == 0 ? guid[std::size_t(i / 2)] >> 4 : guid[std::size_t(i / 2)] & 0x0F; };
    const QChar* alphabet = keyAlphabet().constData();
    QChar key[22];
    key[0] = alphabet[guid[0] / 64];
    key[1] = alphabet[guid[0] % 64];
    for (int group = 0; group < 10; ++group) {
        const int first = 2 + 3 * group;
        const int value = digit(first) << 8 | digit(first + 1) << 4 | digit(first + 2);
        key[2 + 2 * group] = alphabet[value / 64];
        key[3 + 2 * group] = alphabet[value % 64];
    }
    return QString(key, 22);
}

// Made straight from the GUID's bits: the bulk writes make one per custody entry.
QString newUniqueKey()
{
    return uniqueKeyFromGuid(newGuidBytes());
}

} // namespace ek
