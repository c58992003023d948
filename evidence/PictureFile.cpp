#include "evidence/PictureFile.h"

#include "db/Error.h"
#include "evidence/PictureIntegrity.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>

namespace ek::picturefile {

namespace {

// The JPEG decoder can scale by 1/2, 1/4 or 1/8 as it decodes: the check of a large picture then
// still reads all of its data without building the full-size image.
const QSize checkBounds(1024, 1024);

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString shownName(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A reader over stored bytes; the buffer must outlive it.
void openBuffer(QBuffer& buffer, const QByteArray& bytes)
{
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
}

// The size the picture is shown at inside `bounds`, and what to ask of the reader for it: a reader
// scales the picture as stored, before turning it upright.
void fitReader(QImageReader& reader, const QSize& bounds)
{
    const QSize stored = reader.size();
    if (!stored.isValid() || !bounds.isValid() || bounds.isEmpty())
        return;
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize shown = turned ? stored.transposed() : stored;
    if (shown.width() <= bounds.width() && shown.height() <= bounds.height())
        return;
    const QSize target = shown.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    reader.setScaledSize(turned ? target.transposed() : target);
}

} // namespace

QByteArray completeFormat(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    openBuffer(buffer, bytes);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return {};
    if (format == "jpeg")
        fitReader(reader, checkBounds);
    if (reader.read().isNull() || !hasAllItsData(bytes, format))
        return {};
    return format;
}

void check(const QByteArray& bytes, const QString& source, qint64 maxBytes)
{
    if (bytes.size() > maxBytes)
        throw Error(QStringLiteral("%1 is %2; pictures larger than %3 cannot be stored.")
                        .arg(source, sizeText(bytes.size()), sizeText(maxBytes)));
    QBuffer buffer;
    openBuffer(buffer, bytes);
    if (QImageReader(&buffer).format().isEmpty())
        throw Error(QStringLiteral("%1 is not a picture in a format this program can read.").arg(source));
    if (completeFormat(bytes).isEmpty())
        throw Error(QStringLiteral("The picture in %1 is damaged or incomplete; it was not stored.").arg(source));
}

QByteArray read(const QString& path, qint64 maxBytes)
{
    const QString source = QStringLiteral("The file ") + shownName(path);
    QFile file(path);
    // The size is checked before anything is read, so that a huge file is not loaded for nothing.
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The file %1 cannot be read: %2").arg(shownName(path), file.errorString()));
    if (file.size() > maxBytes)
        throw Error(QStringLiteral("%1 is %2; pictures larger than %3 cannot be stored.")
                        .arg(source, sizeText(file.size()), sizeText(maxBytes)));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        throw Error(QStringLiteral("The file %1 cannot be read: %2").arg(shownName(path), file.errorString()));
    check(bytes, source, maxBytes);
    return bytes;
}

QString suffixFor(const QByteArray& bytes)
{
    QBuffer buffer;
    openBuffer(buffer, bytes);
    const QByteArray format = QImageReader(&buffer).format();
    if (format == "jpeg")
        return QStringLiteral("jpg");
    return QString::fromLatin1(format);
}

QString withSuffix(const QString& path, const QByteArray& bytes)
{
    const QString suffix = suffixFor(bytes);
    const QString chosen = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty() || chosen == suffix || (suffix == QLatin1String("jpg") && chosen == QLatin1String("jpeg")))
        return path;
    return path + QLatin1Char('.') + suffix;
}

void write(const QString& path, const QByteArray& bytes)
{
    // Written whole or not at all: a file that was there stays as it was when writing fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("The picture could not be saved to %1: %2").arg(shownName(path), file.errorString()));
}

QImage fitted(const QByteArray& bytes, const QSize& bounds)
{
    QBuffer buffer;
    openBuffer(buffer, bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    fitReader(reader, bounds);
    return reader.read();
}

QImage decoded(const QByteArray& bytes)
{
    QBuffer buffer;
    openBuffer(buffer, bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

QStringList openFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return {QStringLiteral("Pictures (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("All files (*)")};
}

} // namespace ek::picturefile
