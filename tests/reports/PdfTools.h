#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ek::reports::test {

// Reads a PDF from the outside, the way a user's viewer and a scanner see it, through the poppler
// tools and zbarimg.
class PdfTools
{
public:
    // Empty when every tool is installed, else the names of those missing.
    static QString missingTools();

    static int pageCount(const QString& pdf);
    static QString text(const QString& pdf);
    static QString fonts(const QString& pdf);

    struct Word
    {
        int page = 0;
        QRectF boxPt; // in points from the top left of the page
        QString text;
    };
    static QVector<Word> words(const QString& pdf);

    // Every barcode found on every page rendered at 300 dpi, sorted.
    static QStringList barcodes(const QString& pdf);
};

} // namespace ek::reports::test
