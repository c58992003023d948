/*
 * Turns a text into a Code 128 symbol through the zint encoder and keeps its bars as
 * device-independent rectangles, which paint later scales into any target rectangle. code128
 * checks the text, encodes it and renders it as vectors, then converts each vector rectangle: x
 * and width into modules, y and height into fractions of the vector's height. paint multiplies
 * these back by a module width and the target's height, so a symbol is built once and can be
 * painted any number of times.
 */
#include "reports/Barcode.h"

#include <QPainter>
#include <algorithm>
#include <memory>
#include <zint.h>

namespace ek::reports {

BarcodeError::BarcodeError(QString text, const QString& reason)
    : Error(QStringLiteral("The barcode for \"%1\" cannot be printed: %2").arg(text, reason)),
      m_text(std::move(text))
{
}

namespace {

struct SymbolDeleter
{
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

Barcode Barcode::code128(const QString& text)
{
    if (text.isEmpty())
        throw BarcodeError(text, QStringLiteral("the text is empty."));
    // The encoder takes bytes as Latin-1; anything beyond would be silently mangled, so refuse it here.
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            throw BarcodeError(text, QStringLiteral("the character '%1' cannot be encoded in Code 128.").arg(c));
    }

    // SymbolDeleter frees the zint symbol on every way out of this function, including each throw
    // below.
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw BarcodeError(text, QStringLiteral("out of memory."));
    symbol->symbology = BARCODE_CODE128;
    symbol->input_mode = DATA_MODE;
    symbol->whitespace_width = QuietZoneModules;
    symbol->show_hrt = 0;
    symbol->border_width = 0;

    const QByteArray bytes = text.toLatin1();
    int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                                 int(bytes.size()));
    // Vectors are rendered only when encoding stayed below error level; a warning status still
    // renders.
    if (status < ZINT_ERROR)
        status = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (status >= ZINT_ERROR || !symbol->vector)
        throw BarcodeError(text, QString::fromLatin1(symbol->errtxt).trimmed() + QLatin1Char('.'));

    const zint_vector* vector = symbol->vector;
    Barcode barcode;
    barcode.m_text = text;
    // Example: a symbol 57 modules wide gives 57 + 2 * 10 = 77 modules, and xScale maps the
    // vector's width onto those 77.
    barcode.m_widthModules = symbol->width + 2 * QuietZoneModules;
    const double xScale = barcode.m_widthModules / double(vector->width);
    for (const zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        barcode.m_bars.append(QRectF(r->x * xScale, r->y / vector->height, r->width * xScale,
                                     r->height / vector->height));
    }
    return barcode;
}

void Barcode::paint(QPainter& painter, const QRectF& target, double moduleWidth) const
{
    if (m_widthModules <= 0 || target.isEmpty())
        return;
    // A cut-off symbol never scans; a narrower one still may, so a long text shrinks to fit.
    const double fitted = target.width() / m_widthModules;
    // Example: a 60-unit target and 77 modules give fitted ≈ 0.78; a requested width of 1 is cut
    // to 0.78, while 0.5 is kept.
    const double module = moduleWidth > 0 ? std::min(moduleWidth, fitted) : fitted;
    // save and restore hand the caller's pen back unchanged after NoPen.
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const QRectF& bar : m_bars) {
        painter.fillRect(QRectF(target.left() + bar.x() * module, target.top() + bar.y() * target.height(),
                                bar.width() * module, bar.height() * target.height()),
                         Qt::black);
    }
    painter.restore();
}

} // namespace ek::reports
