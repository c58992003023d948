#pragma once

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QString>
#include <memory>

class QPdfWriter;

namespace ek::reports {

// Where rendered pages go, one at a time: the renderer paints a page and moves on, so a sink that
// writes as it goes keeps memory flat however long the report is.
class PageSink
{
public:
    virtual ~PageSink() = default;
    virtual void begin(const QPageLayout& page, const QString& title) = 0;
    // Starts the next page (the first one at the first call) and returns the painter for it; device
    // coordinates start at the top left corner of the paper.
    virtual QPainter& newPage() = 0;
    // All pages are painted: make the output final. Throws Error when it cannot.
    virtual void finish() = 0;
    // Rendering failed: leave nothing behind. Never throws.
    virtual void abort() noexcept = 0;
};

// Writes a PDF at 300 dpi. Pages go to "<target>.part" in the target's folder, which replaces the
// target only when the whole document is written; on any failure the part file is removed and a file
// already under the target name stays as it was.
class PdfPageSink : public PageSink
{
public:
    explicit PdfPageSink(QString targetPath, int resolution = 300);
    ~PdfPageSink() override;

    void begin(const QPageLayout& page, const QString& title) override;
    QPainter& newPage() override;
    void finish() override;
    void abort() noexcept override;

    QString partPath() const { return m_target + QStringLiteral(".part"); }

private:
    QString m_target;
    int m_resolution;
    QFile m_file;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    bool m_open = false;
};

} // namespace ek::reports
