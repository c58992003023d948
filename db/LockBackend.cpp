/*
 * Gives lock names a case-free form and a digest. upperName upper-cases ASCII letters itself and
 * hands any text containing a non-ASCII character to QString::toUpper. lockDigest hashes that form
 * as UTF-8 with SHA-256.
 */
#include "db/LockBackend.h"

#include <QCryptographicHash>

namespace ek {

QString upperName(const QString& text)
{
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80)
            return text.toUpper();
        if (c >= u'a' && c <= u'z')
            break;
    }
    // No lower-case ASCII letter and no non-ASCII character were found, so the text is returned as
    // it is.
    if (i == n)
        return text;
    QString upper = text;
    QChar* out = upper.data();
    // Resumes at the first lower-case letter; a non-ASCII character found later still switches to
    // the general conversion.
    for (; i < n; ++i) {
        const char16_t c = out[i].unicode();
        if (c >= 0x80)
            return text.toUpper();
        if (c >= u'a' && c <= u'z')
            out[i] = QChar(char16_t(c - u'a' + u'A'));
    }
    return upper;
}

QByteArray lockDigest(const QString& lockName)
{
    return QCryptographicHash::hash(upperName(lockName).toUtf8(), QCryptographicHash::Sha256);
}

} // namespace ek
