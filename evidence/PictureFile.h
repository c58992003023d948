#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace ek::picturefile {

// A photograph kept as evidence is stored exactly as it came: its bytes are never decoded and
// encoded again. Any format the image plugins of the machine read is accepted; the picture is told
// apart by its content, not by the name of its file.

inline constexpr qint64 defaultMaxBytes = 20 * 1024 * 1024;

// The format of a complete picture ("jpeg", "png", ...): one that decodes and whose data is all
// there. Empty for anything else (not a picture, cut short, damaged).
QByteArray completeFormat(const QByteArray& bytes);

// The bytes of a picture file for storing, unchanged. Raises Error naming the file when it cannot be
// read, is larger than `maxBytes`, is not a picture or is not a complete one.
QByteArray read(const QString& path, qint64 maxBytes = defaultMaxBytes);

// The same checks for a picture from elsewhere (the clipboard); `source` names it in the message.
void check(const QByteArray& bytes, const QString& source, qint64 maxBytes = defaultMaxBytes);

// The usual file suffix of the stored picture's format ("jpg", "png", ...); empty when the bytes are
// not a picture.
QString suffixFor(const QByteArray& bytes);
// `path` as chosen, with the picture's suffix added when it has another one, so that the file's
// name tells what it holds.
QString withSuffix(const QString& path, const QByteArray& bytes);
// Writes the stored bytes unchanged; raises Error naming the file when it cannot.
void write(const QString& path, const QByteArray& bytes);

// The picture made to fit inside `bounds` (smaller pictures keep their size), turned as its camera
// noted. Large JPEG pictures are decoded at a reduced scale straight away instead of at full size
// and then shrunk. A null image when the bytes are not a picture.
QImage fitted(const QByteArray& bytes, const QSize& bounds);
// The whole picture at full size, turned as its camera noted (for the clipboard).
QImage decoded(const QByteArray& bytes);

// File-dialog filters: the readable formats first, then every file.
QStringList openFilters();

} // namespace ek::picturefile
