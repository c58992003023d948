/*
 * Reports the four version strings only when the requested file is the running executable. The
 * check compares canonical paths, so a link or relative path to the program still matches. The
 * values come from macros set at build time; value() substitutes the not-available text for any
 * key that is missing or empty.
 */
#include "access/VersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifndef EK_FILE_DESCRIPTION
#error "EK_FILE_DESCRIPTION, EK_PRODUCT_NAME and EK_FILE_VERSION come from access/CMakeLists.txt"
#endif

namespace ek {
namespace {

bool isRunningProgram(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    // canonicalFilePath() is empty for a file that does not exist, so an empty result must not
    // count as a match.
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return !running.isEmpty() && QFileInfo(fileName).canonicalFilePath() == running;
}

} // namespace

QHash<QString, QString> VersionInfo::compiledValues()
{
    return {{QStringLiteral("FileDescription"), QStringLiteral(EK_FILE_DESCRIPTION)},
            {QStringLiteral("FileVersion"), QStringLiteral(EK_FILE_VERSION)},
            {QStringLiteral("ProductName"), QStringLiteral(EK_PRODUCT_NAME)},
            {QStringLiteral("ProductVersion"), QStringLiteral(EK_FILE_VERSION)}};
}

VersionInfo::VersionInfo(const QString& fileName)
{
    if (isRunningProgram(fileName))
        m_values = compiledValues();
}

QString VersionInfo::value(const QString& key) const
{
    const QString v = m_values.value(key);
    return v.isEmpty() ? notAvailable() : v;
}

} // namespace ek
