#pragma once

#include <QFont>
#include <QString>

namespace ek::reports {

// Layouts name the fonts of the platform the program came from ("Arial", "Courier New"); this maps
// them to metric-compatible free families so that text keeps its width and fits its boxes.
class ReportFonts
{
public:
    // The family that stands in for `platformName`: Liberation Sans, Mono or Serif when installed,
    // else the matching DejaVu family (a warning is logged once). Unknown and empty names get the sans
    // family. Loads the bundled fonts on first use; needs a QGuiApplication.
    static QString family(const QString& platformName);

    static QFont font(const QString& platformName, double pointSize, bool bold = false, bool italic = false);

    // Where the Liberation fonts are looked for.
    static QString fontDirectory();
};

} // namespace ek::reports
