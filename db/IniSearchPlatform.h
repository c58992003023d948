#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace ek {

// What kind of storage a volume is; the configuration search trusts only fixed and network volumes.
enum class VolumeKind
{
    Fixed,
    Network,
    Removable,
    CdRom,
    RamDisk,
    Other
};

struct SearchVolume
{
    QString root; // with its trailing separator: "C:\" or "/srv/"
    VolumeKind kind = VolumeKind::Other;
};

// What the configuration-file search asks of the machine: whether a file is there and which volumes
// exist. Kept apart from the search so that the search can be run over Windows-style drive tables in
// tests as well as over the mounts of the running machine.
class IniSearchPlatform
{
  public:
    virtual ~IniSearchPlatform() = default;

    // '\\' on a drive-letter platform, '/' on a POSIX one.
    virtual QChar separator() const = 0;
    // Whether file names match regardless of letter case.
    virtual bool caseInsensitiveNames() const = 0;
    // Relative paths are taken from the current folder.
    virtual bool fileExists(const QString& path) const = 0;
    // The full form of a path: relative paths are taken from the current folder, "." and ".." resolved.
    virtual QString fullPath(const QString& path) const = 0;
    // A full path on a mapped network drive in its network form; any other path unchanged.
    virtual QString networkForm(const QString& path) const = 0;
    // Every volume, in the order the search scans them.
    virtual QList<SearchVolume> volumes() const = 0;
    // The root of the volume holding a folder (with its trailing separator), or empty when there is none.
    // On a drive-letter platform only a folder beginning with a drive letter has one.
    virtual QString volumeRootOf(const QString& folder) const = 0;
    // The drive part of a path without a trailing separator: "C:", "\\server\share", "/mnt/share",
    // or empty (the root volume of a POSIX machine, a relative path).
    virtual QString driveOf(const QString& path) const = 0;

    // The running machine.
    static const IniSearchPlatform& native();
};

// The kind of a mounted file system by its type name as /proc/self/mounts gives it ("ext4", "nfs4",
// "iso9660", "proc", ...); pseudo and memory file systems are Other or RamDisk.
VolumeKind volumeKindOfFileSystem(const QString& fileSystemType);

// The volumes of a mount table in the format of /proc/self/mounts, in its order; a mount point that
// appears again keeps its place and takes the later kind (the later mount hides the earlier one).
// `isRemovableDevice`, when given, tells a disk file system on a removable device ("/dev/sdb1").
QList<SearchVolume>
volumesFromMountTable(const QString& mountTable,
                      const std::function<bool(const QString& device)>& isRemovableDevice = {});

} // namespace ek
