#pragma once

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>
#include <map>
#include <optional>

namespace ek::reports {

// Where an element's text comes from.
enum class Binding {
    Literal,    // `text` as it stands
    Column,     // the value of `column` in the current row
    PageNumber, // `text` with %1 = the page number
    PageOfPages,// `text` with %1 = the page number, %2 = the number of pages ("Page %1 of %2")
    RowCount,   // `text` with %1 = rows of the current group in a group footer, else of the report
    Sum,        // `text` with %1 = sum of `column`, scoped like RowCount
};

struct ReportFont
{
    QString name = QStringLiteral("Arial"); // a platform font name, mapped by ReportFonts
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
};

// One thing printed in a band. Positions are millimetres from the band's top left corner.
struct ReportElement
{
    enum class Kind { Text, Barcode, Line, Box, CheckBox };

    Kind kind = Kind::Text;
    QRectF rectMm;
    Binding binding = Binding::Literal;
    QString text;   // the literal, or the format of a computed value
    QString column; // for Column, Sum, barcodes and check boxes
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = false;
    double lineWidthPt = 0.75;  // lines, boxes, check boxes
    double barModuleMm = 0;     // narrowest bar of a barcode; 0 stretches the symbol to the width
    // Text that grows downwards: wrapped at word boundaries, as tall as its text needs. Its band grows
    // by as much, and the band's elements below it move down with it. One per band.
    bool grows = false;

    static ReportElement label(const QRectF& rectMm, const QString& text, const ReportFont& font = {},
                               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    static ReportElement field(const QRectF& rectMm, const QString& column, const ReportFont& font = {},
                               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    static ReportElement computed(const QRectF& rectMm, Binding binding, const QString& format,
                                  const ReportFont& font = {}, const QString& column = {},
                                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
    // A Code 128 barcode of the column's value, with no text line.
    static ReportElement barcode(const QRectF& rectMm, const QString& column, double barModuleMm = 0);
    // A straight line from the rectangle's top left to its bottom right corner (height 0: a rule).
    static ReportElement line(const QRectF& rectMm, double widthPt = 0.75);
    static ReportElement box(const QRectF& rectMm, double widthPt = 0.75);
    // A box, crossed when the column's value is true.
    static ReportElement checkBox(const QRectF& rectMm, const QString& column, double widthPt = 0.75);
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct ReportBand
{
    double heightMm = 0;
    QVector<ReportElement> elements;
    // Room the band needs below it on its page, so that a title never ends a page without the first
    // line it heads.
    double keepWithNextMm = 0;
};

// Label stock: equal labels in a grid on each sheet, filled row by row from the top left. The detail
// band is printed once per row into one label; a sheet's margins place the first label.
struct LabelStock
{
    double labelWidthMm = 0;
    double labelHeightMm = 0;
    int columns = 1;
    int rows = 1;
    double columnGapMm = 0;
    double rowGapMm = 0;
    int firstLabel = 1; // 1-based position on the first sheet, so a part-used sheet can be fed again

    int labelsPerSheet() const { return columns * rows; }
};

// What a report looks like, declared as data: paper, bands and their elements, an optional grouping
// column, or label stock.
struct ReportLayout
{
    QString title;                        // document title of the PDF
    QSizeF pageSizeMm{215.9, 279.4};      // width x height; wider than high prints landscape
    QMarginsF marginsMm{12.7, 12.7, 12.7, 12.7};
    std::optional<LabelStock> labels;
    QString groupColumn;                  // group header/footer bands break on changes of this column
    std::map<BandKind, ReportBand> bands;
    // Rows of several kinds (an item, then its persons and its custody entries): the value of this
    // column names the detail band a row prints through; a kind without a band of its own prints the
    // Detail band.
    QString detailKindColumn;
    std::map<QString, ReportBand> detailBands;
    // How the preview opens: labels and listings whole, a report of lines read across at page width.
    bool previewFitsWidth = false;

    ReportBand& band(BandKind kind, double heightMm);
    ReportBand& detailBand(const QString& kind, double heightMm);
    const ReportBand* findBand(BandKind kind) const;
    double bandHeight(BandKind kind) const;

    // The printable area in millimetres (page minus margins).
    QRectF contentMm() const;
    // Throws Error with a message for the first thing that cannot be laid out.
    void validate() const;
};

} // namespace ek::reports
