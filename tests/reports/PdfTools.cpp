/*
 * Runs the poppler command-line tools and zbarimg as child processes and turns their output into
 * page counts, text, font listings, positioned words and barcode strings. Every reader goes
 * through run. run throws std::runtime_error when a tool cannot start, times out, ends abnormally
 * or returns a failing exit code. Only barcodes writes files, and only into its own temporary
 * folder.
 */
#include "tests/reports/PdfTools.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <stdexcept>

namespace ek::reports::test {

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to 120 s. waitForFinished also returns false when the program cannot be started, so
    // that case throws here too.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error(("cannot run " + program).toStdString());
    // zbarimg exits with 4 when it finds no barcode; its empty output says as much.
    if (process.exitCode() != 0 && !(program == u"zbarimg" && process.exitCode() == 4))
        throw std::runtime_error((program + " failed: " + QString::fromUtf8(process.readAllStandardError())).toStdString());
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString PdfTools::missingTools()
{
    QStringList missing;
    // Checks every tool that any reader in this file runs, so one check before a test covers them
    // all.
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts", "pdftoppm", "zbarimg"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    }
    return missing.join(QStringLiteral(", "));
}

int PdfTools::pageCount(const QString& pdf)
{
    // Reads the "Pages:" line of pdfinfo's report. The result is -1 when no such line is found.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString PdfTools::text(const QString& pdf)
{
    // -layout keeps columns apart with spaces, and "-" sends the text to standard output.
    // pdftotext separates the pages with form feeds.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

QString PdfTools::fonts(const QString& pdf)
{
    return run(QStringLiteral("pdffonts"), {pdf});
}

QVector<PdfTools::Word> PdfTools::words(const QString& pdf)
{
    // -bbox prints HTML with one word element per word, giving its box in points from the top left
    // of its page.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression pageRe(QStringLiteral("<page "));
    static const QRegularExpression wordRe(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QVector<Word> result;
    // Any text before the first "<page " lands in pages[0], so the loop starts at 1 and the page
    // numbers match the PDF's.
    const QStringList pages = html.split(pageRe);
    for (int page = 1; page < pages.size(); ++page) {
        for (auto it = wordRe.globalMatch(pages.at(page)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
            // Words are appended in the order pdftotext lists them, page by page.
            result.append({page, QRectF(topLeft, bottomRight), m.captured(5)});
        }
    }
    return result;
}

QStringList PdfTools::barcodes(const QString& pdf)
{
    QTemporaryDir dir;
    // Writes one PNG per page, named from the "page" prefix. The folder and its images are removed
    // when dir is destroyed.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                     dir.filePath(QStringLiteral("page"))});
    QStringList images;
    for (const QFileInfo& info : QDir(dir.path()).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
        images << info.filePath();
    QStringList codes;
    for (const QString& image : images) {
        // --raw prints only the decoded data, one code per line. -Sdisable followed by
        // -Scode128.enable restricts decoding to Code 128.
        const QString out = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                                                                  QStringLiteral("-Scode128.enable"), image});
        codes << out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Sorting drops the page order, so callers compare against a sorted list.
    codes.sort();
    return codes;
}

} // namespace ek::reports::test
