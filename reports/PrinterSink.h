#pragma once

#include "reports/PageSink.h"

#include <QPainter>

class QPrinter;

namespace ek::reports {

// Pages on a printer, the print preview's included, so that a layout prints exactly as it renders to
// PDF: the printer gets the layout's paper with no margins of its own, and painting starts at the top
// left corner of the sheet.
class PrinterSink : public PageSink
{
public:
    explicit PrinterSink(QPrinter& printer);
    ~PrinterSink() override;

    void begin(const QPageLayout& page, const QString& title) override;
    QPainter& newPage() override;
    void finish() override;
    void abort() noexcept override;

private:
    QPrinter& m_printer;
    QPainter m_painter;
};

} // namespace ek::reports
