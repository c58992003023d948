#pragma once

#include "reports/ReportLayout.h"

#include <QPageLayout>
#include <QStringList>

namespace ek::reports {

class PageSink;
class ReportRows;

struct RenderResult
{
    int pageCount = 0;
    // What could not be printed (a barcode that cannot encode its text), by name; the rest printed.
    QStringList problems;
};

// Lays out a ReportLayout over rows, page by page, into a PageSink.
//
// Page totals ("Page %1 of %2") and report totals in page footers ("Number of Items") must be known
// on the first page. Band heights are fixed, so pagination depends only on the rows and their group
// breaks: a first pass walks the rows through the same pagination code without painting and counts
// pages, rows and sums; the second pass paints. Rows are read twice but never held, and each page
// goes to the sink as soon as it is painted, so memory stays flat for any number of rows.
class ReportRenderer
{
public:
    explicit ReportRenderer(ReportLayout layout);

    const ReportLayout& layout() const { return m_layout; }
    // The paper for a sink or printer: the layout's page size, landscape when wider than high, no
    // printer margins (the layout places everything itself).
    QPageLayout pageLayout() const;

    // The number of pages the rows give; reads the rows once.
    int countPages(ReportRows& rows) const;

    // Throws Error for a layout that cannot be laid out, for labels without rows and for failures of
    // the rows or the sink; the sink is aborted then and leaves nothing behind.
    RenderResult render(ReportRows& rows, PageSink& sink) const;

private:
    ReportLayout m_layout;
};

// Renders to a PDF file at 300 dpi through PdfPageSink: written whole, or not at all.
RenderResult renderToPdf(const ReportLayout& layout, ReportRows& rows, const QString& path);

} // namespace ek::reports
