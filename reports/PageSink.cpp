/*
 * Writes a report's pages as a PDF through a QPdfWriter into a part file, then renames that file
 * over the target. Calls must come in order: begin first, then newPage for each page, then finish
 * or abort. m_open marks that the part file exists and belongs to this sink; abort and the
 * destructor use it to remove the file.
 */
#include "reports/PageSink.h"

#include "db/Error.h"

#include <QPdfWriter>
#include <filesystem>
#include <system_error>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace ek::reports {

PdfPageSink::PdfPageSink(QString targetPath, int resolution)
    : m_target(std::move(targetPath)), m_resolution(resolution)
{
}

PdfPageSink::~PdfPageSink()
{
    // A sink dropped without finish, as after an exception while rendering, removes its part file.
    if (m_open)
        abort();
}

void PdfPageSink::begin(const QPageLayout& page, const QString& title)
{
    m_file.setFileName(partPath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Error(QStringLiteral("Cannot write \"%1\": %2").arg(m_target, m_file.errorString()));
    // Set only after the open succeeds, so a failed begin never makes abort delete a part file it
    // did not create.
    m_open = true;
    m_writer = std::make_unique<QPdfWriter>(&m_file);
    m_writer->setResolution(m_resolution);
    m_writer->setPageLayout(page);
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("Exhibit Keeper"));
}

QPainter& PdfPageSink::newPage()
{
    if (!m_writer)
        throw Error(QStringLiteral("The PDF writer was not started."));
    // The first page starts by beginning the painter on the writer; every later call asks the
    // writer for a new page.
    if (!m_painter.isActive()) {
        if (!m_painter.begin(m_writer.get()))
            throw Error(QStringLiteral("Cannot write \"%1\".").arg(m_target));
    } else if (!m_writer->newPage()) {
        throw Error(QStringLiteral("Cannot add a page to \"%1\".").arg(m_target));
    }
    return m_painter;
}

void PdfPageSink::finish()
{
    if (!m_open)
        throw Error(QStringLiteral("The PDF writer was not started."));
    // Ending the painter and destroying the writer complete the PDF on the file before the flush
    // checks it.
    m_painter.end();
    m_writer.reset();
    bool written = m_file.flush() && m_file.error() == QFileDevice::NoError;
#ifdef Q_OS_UNIX
    // The rename below must never make a file visible whose bytes are not yet on disk.
    written = written && ::fsync(m_file.handle()) == 0;
#endif
    // Taken before close, while the error of a failed write is still on the file.
    const QString reason = m_file.errorString();
    m_file.close();
    if (!written) {
        abort();
        throw Error(QStringLiteral("Cannot write \"%1\": %2").arg(m_target, reason));
    }
    std::error_code error;
    // The part file sits in the target's folder, so the rename stays within one folder and
    // replaces a file already under the target name.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(partPath()).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_target).toStdString()), error);
    if (error) {
        abort();
        throw Error(QStringLiteral("Cannot save \"%1\": %2").arg(m_target, QString::fromStdString(error.message())));
    }
    m_open = false;
}

void PdfPageSink::abort() noexcept
{
    if (m_painter.isActive())
        m_painter.end();
    m_writer.reset();
    m_file.close();
    // Removes the part file only when begin opened it, so an abort before begin or after a
    // successful finish deletes nothing.
    if (m_open)
        QFile::remove(partPath());
    m_open = false;
}

} // namespace ek::reports
