#pragma once

#include "db/Error.h"

#include <QRectF>
#include <QString>
#include <QVector>

class QPainter;

namespace ek::reports {

// A text that no barcode can be made of; the message names the text, so that a print run can tell
// the user which label or line went without its barcode.
class BarcodeError : public Error
{
public:
    BarcodeError(QString text, const QString& reason);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// One encoded Code 128 symbol as bars in module units, independent of any device: painted as filled
// rectangles it stays vector in a PDF and scans at every printer resolution.
class Barcode
{
public:
    // Quiet zone left and right, in modules; scanners need it and the encoder adds none by itself.
    static constexpr int QuietZoneModules = 10;

    // Throws BarcodeError when the text is empty, holds a character outside Latin-1 or is refused by
    // the encoder (too long).
    static Barcode code128(const QString& text);

    const QString& text() const { return m_text; }
    // Width of the symbol with both quiet zones, in modules.
    int widthModules() const { return m_widthModules; }

    // Paints the bars into `target` (device units of the painter). With moduleWidth > 0 each module
    // is that wide and the symbol starts at the left of `target`, narrowed when it would not fit;
    // otherwise the symbol is stretched to the width of `target`. Bars take the full height.
    void paint(QPainter& painter, const QRectF& target, double moduleWidth = 0) const;

private:
    QString m_text;
    int m_widthModules = 0;
    // x and width in modules (quiet zone included), y and height as fractions of the bar height.
    QVector<QRectF> m_bars;
};

} // namespace ek::reports
