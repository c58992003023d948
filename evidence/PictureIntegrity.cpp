#include "evidence/PictureIntegrity.h"

#include <QtEndian>

namespace ek::picturefile {

namespace {

// Reads the format's structure over bytes that may end anywhere: every read checks the end first.
class Cursor
{
public:
    explicit Cursor(const QByteArray& bytes)
        : m_data(reinterpret_cast<const uchar*>(bytes.constData())), m_size(bytes.size())
    {
    }
    bool has(qsizetype count) const { return m_pos + count <= m_size; }
    uchar at(qsizetype offset = 0) const { return m_data[m_pos + offset]; }
    quint16 bigEndian16() const { return qFromBigEndian<quint16>(m_data + m_pos); }
    void skip(qsizetype count) { m_pos += count; }

private:
    const uchar* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// Segments up to the end-of-image marker; after a start-of-scan the entropy-coded data runs to the
// next marker that is neither a stuffed 0xFF nor a restart marker. Progressive pictures have several
// scans, each followed by more segments.
bool jpegComplete(const QByteArray& bytes)
{
    Cursor c(bytes);
    if (!c.has(2) || c.at() != 0xFF || c.at(1) != 0xD8)
        return false;
    c.skip(2);
    for (;;) {
        if (!c.has(2) || c.at() != 0xFF)
            return false;
        while (c.has(1) && c.at() == 0xFF) // fill bytes before a marker
            c.skip(1);
        if (!c.has(1))
            return false;
        const uchar marker = c.at();
        c.skip(1);
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a length
        if (!c.has(2) || c.bigEndian16() < 2 || !c.has(c.bigEndian16()))
            return false;
        c.skip(c.bigEndian16());
        if (marker != 0xDA)
            continue;
        for (;;) {
            if (!c.has(2))
                return false;
            if (c.at() != 0xFF) {
                c.skip(1);
                continue;
            }
            const uchar next = c.at(1);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                c.skip(2);
                continue;
            }
            if (next == 0xFF) {
                c.skip(1);
                continue;
            }
            break; // a marker: the scan is over
        }
    }
}

// Colour tables, extensions and images, each image's data in sub-blocks ended by an empty one, up to
// the trailer.
bool gifComplete(const QByteArray& bytes)
{
    Cursor c(bytes);
    const auto skipColourTable = [&c](uchar flags) {
        if (flags & 0x80)
            c.skip(3 * (qsizetype(1) << ((flags & 0x07) + 1)));
    };
    const auto skipSubBlocks = [&c] {
        for (;;) {
            if (!c.has(1))
                return false;
            const uchar length = c.at();
            c.skip(1 + length);
            if (length == 0)
                return true;
        }
    };
    if (!c.has(13))
        return false;
    const uchar screenFlags = c.at(10);
    c.skip(13);
    skipColourTable(screenFlags);
    for (;;) {
        if (!c.has(1))
            return false;
        const uchar block = c.at();
        c.skip(1);
        if (block == 0x3B)
            return true;
        if (block == 0x21) {
            c.skip(1); // the extension's label
            if (!skipSubBlocks())
                return false;
        } else if (block == 0x2C) {
            if (!c.has(9))
                return false;
            const uchar imageFlags = c.at(8);
            c.skip(9);
            skipColourTable(imageFlags);
            c.skip(1); // the LZW code size
            if (!skipSubBlocks())
                return false;
        } else {
            return false;
        }
    }
}

// An uncompressed bitmap is as long as its rows say; compressed ones are left to the decoder.
bool bmpComplete(const QByteArray& bytes)
{
    if (bytes.size() < 34)
        return false;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 compression = qFromLittleEndian<quint32>(d + 30);
    const quint32 headerSize = qFromLittleEndian<quint32>(d + 14);
    if (headerSize < 40 || (compression != 0 && compression != 3))
        return true;
    const qint64 dataOffset = qFromLittleEndian<quint32>(d + 10);
    const qint64 width = qAbs(qFromLittleEndian<qint32>(d + 18));
    const qint64 height = qAbs(qFromLittleEndian<qint32>(d + 22));
    const qint64 bitsPerPixel = qFromLittleEndian<quint16>(d + 28);
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return dataOffset + rowBytes * height <= bytes.size();
}

} // namespace

bool hasAllItsData(const QByteArray& bytes, const QByteArray& format)
{
    if (format == "jpeg")
        return jpegComplete(bytes);
    if (format == "gif")
        return gifComplete(bytes);
    if (format == "bmp")
        return bmpComplete(bytes);
    return true;
}

} // namespace ek::picturefile
