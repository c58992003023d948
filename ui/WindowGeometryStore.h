#pragma once

#include <QByteArray>
#include <QString>

namespace ek {

// Where windows remember their size and position between runs: one small ini file of this program in
// the user's configuration folder, section [Geometry], one line per window.
class WindowGeometryStore
{
public:
    // The file in use: "windows.ini" in the application's configuration folder, unless set.
    static QString filePath();
    // Tests point the store at a file of their own; an empty path goes back to the default.
    static void setFilePath(const QString& path);

    // The geometry saved for `windowKey` (QWidget::saveGeometry form), or empty.
    static QByteArray load(const QString& windowKey);
    // Saves it, keeping every other window's line. Failing to write is not worth bothering the user
    // about: the window simply opens at its default place next time.
    static void save(const QString& windowKey, const QByteArray& geometry);
};

} // namespace ek
