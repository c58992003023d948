#include "reports/PrinterSink.h"

#include "db/Error.h"

#include <QPrinter>

namespace ek::reports {

PrinterSink::PrinterSink(QPrinter& printer) : m_printer(printer) {}

PrinterSink::~PrinterSink()
{
    if (m_painter.isActive())
        abort();
}

void PrinterSink::begin(const QPageLayout& page, const QString& title)
{
    // The layout places everything itself; the printer's own margins would shift it.
    m_printer.setFullPage(true);
    if (!m_printer.setPageLayout(page))
        throw Error(QStringLiteral("The printer cannot take the report's paper (%1).").arg(page.pageSize().name()));
    m_printer.setDocName(title);
}

QPainter& PrinterSink::newPage()
{
    if (!m_painter.isActive()) {
        if (!m_painter.begin(&m_printer))
            throw Error(QStringLiteral("Cannot start printing on \"%1\".").arg(m_printer.printerName()));
    } else if (!m_printer.newPage()) {
        throw Error(QStringLiteral("Cannot add a page on \"%1\".").arg(m_printer.printerName()));
    }
    return m_painter;
}

void PrinterSink::finish()
{
    if (m_painter.isActive() && !m_painter.end())
        throw Error(QStringLiteral("Printing on \"%1\" failed.").arg(m_printer.printerName()));
}

void PrinterSink::abort() noexcept
{
    if (m_painter.isActive()) {
        // Cancels the print job, so that half a report never comes out of the printer.
        m_printer.abort();
        m_painter.end();
    }
}

} // namespace ek::reports
