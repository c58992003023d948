#pragma once

#include <QColor>

namespace ek {

// Colour values of the suite's designs are stored with red in the low byte and blue in the third
// (0x00BBGGRR), the reverse of QRgb.
constexpr QRgb rgbFromBgr(quint32 bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline QColor colorFromBgr(quint32 bgr)
{
    return QColor::fromRgb(rgbFromBgr(bgr));
}

// The suite's blue: the splash's titles and bar, the logos of the splash and the login dialog.
inline QColor brandColor()
{
    return colorFromBgr(12279855);
}

} // namespace ek
