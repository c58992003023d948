/*
 * Maps the font names that layouts use to installed families. The Liberation TrueType files in one
 * fixed folder are registered with the font database once per process. Each name is then sorted
 * into sans, mono or serif and gets the family chosen for that kind. When the Liberation family is
 * missing, a DejaVu family is used instead.
 */
#include "reports/ReportFonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

namespace ek::reports {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "ek.reports.fonts")

enum class Kind { Sans, Mono, Serif };

struct Families
{
    QString sans, mono, serif;
};

Kind kindOf(const QString& platformName)
{
    // Matching ignores case and surrounding spaces, so " Courier New" is mono as well.
    const QString name = platformName.trimmed().toLower();
    if (name == u"courier new" || name == u"courier" || name == u"lucida console")
        return Kind::Mono;
    if (name == u"times new roman" || name == u"times")
        return Kind::Serif;
    // "Arial", "MS Sans Serif", "Microsoft Sans Serif", the screen font and anything unknown.
    return Kind::Sans;
}

QString pick(const QStringList& known, const QString& wanted, const QString& fallback)
{
    // The fallback is returned without checking that it is installed either.
    if (known.contains(wanted))
        return wanted;
    qCWarning(lcFonts) << "Font" << wanted << "is not installed; reports use" << fallback
                       << "instead, and text may not fit its boxes.";
    return fallback;
}

const Families& families()
{
    static Families result;
    static std::once_flag once;
    // call_once runs the loading and picking only on the first call, even from several threads,
    // and later calls read the same result; each missing family is therefore warned about only
    // once.
    std::call_once(once, [] {
        const QDir dir(ReportFonts::fontDirectory());
        const QStringList files = dir.entryList({QStringLiteral("Liberation*.ttf")}, QDir::Files);
        for (const QString& file : files) {
            if (QFontDatabase::addApplicationFont(dir.filePath(file)) < 0)
                qCWarning(lcFonts) << "Cannot load font file" << dir.filePath(file);
        }
        // Read after registering the files, so the families just loaded count as installed.
        const QStringList known = QFontDatabase::families();
        result.sans = pick(known, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"));
        result.mono = pick(known, QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"));
        result.serif = pick(known, QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif"));
    });
    return result;
}

} // namespace

QString ReportFonts::fontDirectory()
{
    return QStringLiteral("/usr/share/fonts/truetype/liberation2");
}

QString ReportFonts::family(const QString& platformName)
{
    const Families& f = families();
    switch (kindOf(platformName)) {
    case Kind::Mono: return f.mono;
    case Kind::Serif: return f.serif;
    case Kind::Sans: break;
    }
    return f.sans;
}

QFont ReportFonts::font(const QString& platformName, double pointSize, bool bold, bool italic)
{
    QFont font(family(platformName));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    // Outline fonts only: bitmap fonts would not scale to printer resolution.
    font.setStyleHint(kindOf(platformName) == Kind::Mono ? QFont::TypeWriter : QFont::AnyStyle,
                      QFont::PreferOutline);
    return font;
}

} // namespace ek::reports
