/*
 * Supplies the running machine's side of the configuration search on POSIX systems, together with
 * the mount-table parsing it rests on. volumesFromMountTable turns mount-table text into
 * SearchVolume entries. It classes each entry by file-system type through volumeKindOfFileSystem,
 * and through sysfsSaysRemovable it marks disk file systems on removable devices as Removable.
 * PosixSearchPlatform re-reads /proc/self/mounts on every volumes() call, and volumeRootOf and
 * driveOf build on that list by matching the longest mount-point prefix. native() hands out one
 * static instance of it.
 */
#include "db/IniSearchPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace ek {

// Type names match exactly and case-sensitively; an unlisted type such as "proc" or "sysfs" is
// Other.
VolumeKind volumeKindOfFileSystem(const QString& type)
{
    static const QSet<QString> fixed{
        QStringLiteral("ext2"),     QStringLiteral("ext3"),    QStringLiteral("ext4"),
        QStringLiteral("xfs"),      QStringLiteral("btrfs"),   QStringLiteral("zfs"),
        QStringLiteral("f2fs"),     QStringLiteral("jfs"),     QStringLiteral("reiserfs"),
        QStringLiteral("bcachefs"), QStringLiteral("overlay"), QStringLiteral("vfat"),
        QStringLiteral("exfat"),    QStringLiteral("ntfs"),    QStringLiteral("ntfs3"),
        QStringLiteral("fuseblk"),  QStringLiteral("hfsplus")};
    static const QSet<QString> network{
        QStringLiteral("nfs"),  QStringLiteral("nfs4"),      QStringLiteral("cifs"),
        QStringLiteral("smb3"), QStringLiteral("smbfs"),     QStringLiteral("fuse.sshfs"),
        QStringLiteral("ceph"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs"),
        QStringLiteral("afs"),  QStringLiteral("9p")};
    static const QSet<QString> cdrom{QStringLiteral("iso9660"), QStringLiteral("udf")};
    static const QSet<QString> ram{QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
    if (fixed.contains(type))
        return VolumeKind::Fixed;
    if (network.contains(type))
        return VolumeKind::Network;
    if (cdrom.contains(type))
        return VolumeKind::CdRom;
    if (ram.contains(type))
        return VolumeKind::RamDisk;
    return VolumeKind::Other;
}

namespace {

// /proc/self/mounts writes blanks, tabs, newlines and backslashes of a mount point as octal escapes.
QString unescapeMountField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash. Example: "/media/my\040disk"
        // becomes "/media/my disk". A backslash followed by non-octal digits is copied as it is.
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

QString withTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool disksCanBeRemovable(const QString& type)
{
    // Only disk file systems of the fixed set, other than overlay, are ever checked for a
    // removable device; every other type keeps its kind.
    return volumeKindOfFileSystem(type) == VolumeKind::Fixed && type != QLatin1String("overlay");
}

// The kernel's removable flag of the disk holding a block device (a partition's flag is its disk's).
bool sysfsSaysRemovable(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // Symbolic links such as /dev/disk/by-uuid/... are resolved to the device node first, so its
    // name can be looked up under /sys/class/block.
    const QString node = QFileInfo(device).canonicalFilePath();
    if (node.isEmpty())
        return false;
    QString sysDir =
        QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName()).canonicalFilePath();
    if (sysDir.isEmpty())
        return false;
    // A partition's entry holds a "partition" file, and its parent folder is the whole disk, e.g.
    // .../sdb/sdb1 becomes .../sdb. Any failed step gives false, so the volume stays Fixed.
    if (QFileInfo::exists(sysDir + QStringLiteral("/partition")))
        sysDir = QFileInfo(sysDir).path();
    QFile flag(sysDir + QStringLiteral("/removable"));
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// The machine's own file system: names are case-sensitive, volumes are the mounts of this process.
class PosixSearchPlatform : public IniSearchPlatform
{
  public:
    QChar separator() const override { return QLatin1Char('/'); }
    bool caseInsensitiveNames() const override { return false; }
    bool fileExists(const QString& path) const override
    {
        // Only regular files count, so a folder carrying the configuration file's name is no
        // match.
        return !path.isEmpty() && QFileInfo(path).isFile();
    }
    QString fullPath(const QString& path) const override
    {
        // cleanPath resolves "." and ".." by text, without following symbolic links.
        return QDir::cleanPath(QDir::current().absoluteFilePath(path));
    }
    QString networkForm(const QString& path) const override { return path; }
    QList<SearchVolume> volumes() const override
    {
        QFile mounts(QStringLiteral("/proc/self/mounts"));
        if (!mounts.open(QIODevice::ReadOnly))
            return {SearchVolume{QStringLiteral("/"), VolumeKind::Fixed}};
        return volumesFromMountTable(QString::fromUtf8(mounts.readAll()), sysfsSaysRemovable);
    }
    QString volumeRootOf(const QString& folder) const override
    {
        // An empty folder means the current one. The trailing slash lets "/srv" match the root
        // "/srv/", while "/srvx" does not.
        const QString path = withTrailingSlash(fullPath(folder.isEmpty() ? QStringLiteral(".") : folder));
        QString best;
        for (const SearchVolume& v : volumes())
            if (path.startsWith(v.root) && v.root.size() > best.size())
                best = v.root;
        return best.isEmpty() ? QStringLiteral("/") : best;
    }
    QString driveOf(const QString& path) const override
    {
        if (!path.startsWith(QLatin1Char('/')))
            return {};
        QString root = volumeRootOf(QFileInfo(path).path());
        // Drops the trailing slash, so "/mnt/share/" gives "/mnt/share" and the root "/" gives an
        // empty drive.
        root.chop(1);
        return root;
    }
};

} // namespace

QList<SearchVolume> volumesFromMountTable(const QString& mountTable,
                                          const std::function<bool(const QString& device)>& isRemovableDevice)
{
    QList<SearchVolume> volumes;
    const QStringList lines = mountTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines with fewer than three blank-separated fields (device, mount point, type) are
        // ignored.
        if (fields.size() < 3)
            continue;
        const QString device = unescapeMountField(fields[0]);
        const QString root = withTrailingSlash(unescapeMountField(fields[1]));
        const QString type = fields[2];
        VolumeKind kind = volumeKindOfFileSystem(type);
        // The removable check runs only when a callback was given, so parsing alone never touches
        // the devices.
        if (isRemovableDevice && disksCanBeRemovable(type) && isRemovableDevice(device))
            kind = VolumeKind::Removable;
        const auto same = std::find_if(volumes.begin(), volumes.end(),
                                       [&](const SearchVolume& v) { return v.root == root; });
        // A repeated mount point keeps its first position and takes the kind of its latest line.
        if (same != volumes.end())
            same->kind = kind;
        else
            volumes << SearchVolume{root, kind};
    }
    return volumes;
}

const IniSearchPlatform& IniSearchPlatform::native()
{
    // Holds no state, so a single instance serves every caller.
    static const PosixSearchPlatform platform;
    return platform;
}

} // namespace ek
