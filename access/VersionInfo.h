#pragma once

#include <QHash>
#include <QString>

namespace ek {

// The version information of a program file: FileDescription, FileVersion, ProductName and
// ProductVersion. Executables carry none on this platform, so the values of this program are the ones
// compiled into it; any other file has none, and every value then reads "Value Not Available".
class VersionInfo
{
public:
    explicit VersionInfo(const QString& fileName);

    static QString notAvailable() { return QStringLiteral("Value Not Available"); }

    bool hasVersionInfo() const { return !m_values.isEmpty(); }
    QString value(const QString& key) const;

    QString fileDescription() const { return value(QStringLiteral("FileDescription")); }
    QString fileVersion() const { return value(QStringLiteral("FileVersion")); }
    QString productName() const { return value(QStringLiteral("ProductName")); }
    QString productVersion() const { return value(QStringLiteral("ProductVersion")); }

    // The values compiled into this program.
    static QHash<QString, QString> compiledValues();

private:
    QHash<QString, QString> m_values;
};

} // namespace ek
