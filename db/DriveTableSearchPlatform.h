#pragma once

#include "db/IniSearchPlatform.h"

#include <QList>
#include <QStringList>

namespace ek {

// A drive-letter machine described by a table: its drives with their kinds (and, for mapped network
// drives, the share behind them), the files that exist and the current folder. Names match without
// regard to letter case and both "\" and "/" separate folders, as on such machines.
class DriveTableSearchPlatform : public IniSearchPlatform
{
  public:
    struct Drive
    {
        QChar letter;
        VolumeKind kind = VolumeKind::Fixed;
        QString networkShare; // "\\server\share" for a mapped network drive
    };

    DriveTableSearchPlatform(QList<Drive> drives, QStringList files,
                             QString currentFolder = QStringLiteral("C:\\"));

    QChar separator() const override { return QLatin1Char('\\'); }
    bool caseInsensitiveNames() const override { return true; }
    bool fileExists(const QString& path) const override;
    QString fullPath(const QString& path) const override;
    QString networkForm(const QString& path) const override;
    // Drives C to Z in letter order: A and B are the floppy letters, never scanned.
    QList<SearchVolume> volumes() const override;
    QString volumeRootOf(const QString& folder) const override;
    QString driveOf(const QString& path) const override;

  private:
    QList<Drive> m_drives;
    QStringList m_files; // full paths, case-folded
    QString m_currentFolder;
};

} // namespace ek
