#pragma once

#include <QByteArray>

namespace ek::picturefile {

// Whether a picture's data is all there, by the layout of its format. Decoders make do with a file cut
// short: the JPEG decoder fills the missing part grey and the BMP decoder leaves it blank, and both
// report success. For these formats (and GIF) the layout is walked to its end marker or declared
// size; other formats are left to their decoders, which fail on missing data.
bool hasAllItsData(const QByteArray& bytes, const QByteArray& format);

} // namespace ek::picturefile
