#include "db/UniqueKey.h"

#include "db/Error.h"

#include <sodium.h>

namespace ek {

namespace {

void ensureSodium()
{
    // Safe to call repeatedly and from several threads; only a failed start is an error.
    if (sodium_init() < 0)
        throw Error(QStringLiteral("The random number source could not be started."));
}

} // namespace

const QString& keyAlphabet()
{
    static const QString alphabet =
        QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|");
    return alphabet;
}

QString newGuidText()
{
    ensureSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex().toUpper();
    const QString h = QString::fromLatin1(hex);
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(h.mid(0, 8), h.mid(8, 4), h.mid(12, 4), h.mid(16, 4), h.mid(20, 12));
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

QString newUniqueKey()
{
    return uniqueKeyFromGuid(newGuidText());
}

} // namespace ek
