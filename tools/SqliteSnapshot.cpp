/*
 * Copies each database of a suite, all as read at one moment, straight into an archive that is
 * being written. The constructor opens the first file read-only, attaches the others under their
 * names and starts one read transaction over all of them. copyInto then runs the engine's online
 * backup of one named database into a private file system whose only kind of file is a window onto
 * the archive from a given offset. It returns the number of bytes the copy holds. Windows are
 * found by name through a table guarded by a mutex, and each window gets a fresh name while its
 * copy runs.
 */
#include "tools/SqliteSnapshot.h"

#include "db/Error.h"
#include "db/SqlText.h"

#include <QAtomicInteger>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <unistd.h>

namespace ek::tools {

namespace {

// A file system for the engine with one kind of file: a window onto the archive, from a member's
// offset on. The engine's online backup writes its copy through it straight into the archive.
struct WindowTarget
{
    // Reads and writes go to this archive at offset plus the position within the copy.
    ArchiveWriter* archive = nullptr;
    qint64 offset = 0;
    // Bytes the copy holds so far: writes raise it and truncation lowers it. copyInto returns it
    // as the member's length.
    qint64 size = 0;
    // The errno of the last failed read or write, since the backup reports only an engine code;
    // copyInto passes it to the archive.
    int lastError = 0;
};

// base comes first, so the engine's sqlite3_file pointer can be cast to this struct; the engine
// allocates szOsFile bytes for it.
struct WindowFile
{
    sqlite3_file base;
    WindowTarget* target;
};

// Maps registered names to their targets; RegisteredWindow adds and removes entries and windowOpen
// looks them up, all under windowsMutex.
QMutex windowsMutex;
QHash<QByteArray, WindowTarget*> windows;

constexpr const char* windowVfsName = "ek-archive-window";

WindowTarget* targetOf(sqlite3_file* file)
{
    return reinterpret_cast<WindowFile*>(file)->target;
}

// Nothing to release: the target lives on copyInto's stack and the descriptor belongs to the
// archive.
int windowClose(sqlite3_file*)
{
    return SQLITE_OK;
}

// Reads only up to size and zero-fills the rest, as the engine expects of a short read. Example:
// with size 8192, a 4096-byte read at 6144 reads 2048 bytes, zeroes 2048 and returns
// SQLITE_IOERR_SHORT_READ.
int windowRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    WindowTarget* t = targetOf(file);
    const qint64 available = std::max<qint64>(0, std::min<qint64>(amount, t->size - offset));
    qint64 done = 0;
    // pread may return fewer bytes than asked, so the loop goes on; EINTR is retried, and a zero
    // return before size is reached is reported as EIO.
    while (done < available) {
        const ssize_t n = ::pread(t->archive->fd(), static_cast<char*>(data) + done, size_t(available - done), off_t(t->offset + offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            t->lastError = n < 0 ? errno : EIO;
            return SQLITE_IOERR_READ;
        }
        done += n;
    }
    if (done < amount) {
        std::memset(static_cast<char*>(data) + done, 0, size_t(amount - done));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

// ENOSPC becomes SQLITE_FULL, so the engine reports a full disk rather than a plain I/O error.
// Size grows to the furthest byte written, so pages written at 0 and 8192 give 12288.
int windowWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    WindowTarget* t = targetOf(file);
    if (const int error = t->archive->tryWriteAt(t->offset + offset, static_cast<const char*>(data), amount)) {
        t->lastError = error;
        return error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }
    t->size = std::max<qint64>(t->size, offset + amount);
    return SQLITE_OK;
}

// Can only lower size; the bytes already in the archive stay, but they are no longer counted in
// the length copyInto returns.
int windowTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    targetOf(file)->size = std::min<qint64>(targetOf(file)->size, size);
    return SQLITE_OK;
}

int windowSync(sqlite3_file*, int)
{
    return SQLITE_OK; // the archive is flushed once, when it is complete
}

int windowFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    *size = targetOf(file)->size;
    return SQLITE_OK;
}

// Serves as both xLock and xUnlock in windowMethods.
int windowLock(sqlite3_file*, int)
{
    return SQLITE_OK; // no one else knows the window
}

int windowCheckReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

// SQLITE_NOTFOUND tells the engine no file control is handled here, so it keeps its defaults.
int windowFileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int windowSectorSize(sqlite3_file*)
{
    return 4096;
}

// Zero claims no device guarantees, so the engine assumes none.
int windowDeviceCharacteristics(sqlite3_file*)
{
    return 0;
}

// Version 1: the shared-memory and memory-map entries after xDeviceCharacteristics stay null, and
// windowLock fills both the lock and the unlock slot.
const sqlite3_io_methods windowMethods = {1,
                                          windowClose,
                                          windowRead,
                                          windowWrite,
                                          windowTruncate,
                                          windowSync,
                                          windowFileSize,
                                          windowLock,
                                          windowLock,
                                          windowCheckReservedLock,
                                          windowFileControl,
                                          windowSectorSize,
                                          windowDeviceCharacteristics,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr,
                                          nullptr};

int windowOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    // Cleared first: after a failed open the engine calls xClose only if pMethods is set.
    file->pMethods = nullptr;
    // Only the copy itself: its journal is switched off, and nothing else belongs in the archive.
    if (!name || !(flags & SQLITE_OPEN_MAIN_DB))
        return SQLITE_CANTOPEN;
    QMutexLocker lock(&windowsMutex);
    // The name arrives exactly as registered, because windowFullPathname passes it through
    // unchanged.
    WindowTarget* target = windows.value(QByteArray(name));
    if (!target)
        return SQLITE_CANTOPEN;
    reinterpret_cast<WindowFile*>(file)->target = target;
    file->pMethods = &windowMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int windowDelete(sqlite3_vfs*, const char*, int)
{
    return SQLITE_OK;
}

// Reports that nothing exists, so the engine never finds a journal or WAL to recover.
int windowAccess(sqlite3_vfs*, const char*, int, int* result)
{
    *result = 0; // no journal, no WAL beside the copy
    return SQLITE_OK;
}

int windowFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

// Loading libraries, randomness, sleeping and the clock are all handed to the default file system.
sqlite3_vfs* defaultVfs()
{
    return sqlite3_vfs_find(nullptr);
}

void* windowDlOpen(sqlite3_vfs*, const char* name)
{
    return defaultVfs()->xDlOpen(defaultVfs(), name);
}
void windowDlError(sqlite3_vfs*, int size, char* out)
{
    defaultVfs()->xDlError(defaultVfs(), size, out);
}
void (*windowDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return defaultVfs()->xDlSym(defaultVfs(), handle, symbol);
}
void windowDlClose(sqlite3_vfs*, void* handle)
{
    defaultVfs()->xDlClose(defaultVfs(), handle);
}
int windowRandomness(sqlite3_vfs*, int size, char* out)
{
    return defaultVfs()->xRandomness(defaultVfs(), size, out);
}
int windowSleep(sqlite3_vfs*, int microseconds)
{
    return defaultVfs()->xSleep(defaultVfs(), microseconds);
}
int windowCurrentTime(sqlite3_vfs*, double* now)
{
    return defaultVfs()->xCurrentTime(defaultVfs(), now);
}
int windowGetLastError(sqlite3_vfs*, int, char*)
{
    return 0;
}

// Registered once per process and not as the default (0), so only connections that name it use it;
// the struct is static because the engine keeps the pointer.
void registerWindowVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static sqlite3_vfs vfs{};
        vfs.iVersion = 1;
        vfs.szOsFile = int(sizeof(WindowFile));
        vfs.mxPathname = 512;
        vfs.zName = windowVfsName;
        vfs.xOpen = windowOpen;
        vfs.xDelete = windowDelete;
        vfs.xAccess = windowAccess;
        vfs.xFullPathname = windowFullPathname;
        vfs.xDlOpen = windowDlOpen;
        vfs.xDlError = windowDlError;
        vfs.xDlSym = windowDlSym;
        vfs.xDlClose = windowDlClose;
        vfs.xRandomness = windowRandomness;
        vfs.xSleep = windowSleep;
        vfs.xCurrentTime = windowCurrentTime;
        vfs.xGetLastError = windowGetLastError;
        sqlite3_vfs_register(&vfs, 0);
    });
}

// A window registered under a unique name for as long as the copy runs.
class RegisteredWindow
{
public:
    explicit RegisteredWindow(WindowTarget* target)
    {
        // Atomic, so windows made on different threads still get distinct names.
        static QAtomicInteger<quint64> counter;
        m_name = "/ek-archive-window/" + QByteArray::number(++counter);
        QMutexLocker lock(&windowsMutex);
        windows.insert(m_name, target);
    }
    // After removal, opening this name fails with SQLITE_CANTOPEN.
    ~RegisteredWindow()
    {
        QMutexLocker lock(&windowsMutex);
        windows.remove(m_name);
    }
    const char* name() const { return m_name.constData(); }

private:
    QByteArray m_name;
};

QString messageOf(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Prefers the message sqlite3_exec returns and falls back to the connection's, frees it, and
// throws with the SQL attached.
void execOrThrow(sqlite3* db, const QString& sql, const QString& what)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DbError(QStringLiteral("%1: %2").arg(what, text), sql);
    }
}

// Closes the connection when the scope ends, thrown errors included.
struct ConnectionCloser
{
    sqlite3* db;
    ~ConnectionCloser() { sqlite3_close_v2(db); }
};

// Pages copied per step: small enough for steady progress, large enough that the steps cost nothing.
constexpr int pagesPerStep = 4096;
// An administrator's tool must not hang behind a stuck lock: a minute, then a clear message.
constexpr int busyTimeoutMs = 60000;

} // namespace

SqliteSnapshot::SqliteSnapshot(const QVector<SqliteDatabaseFile>& files) : m_files(files)
{
    registerWindowVfs();
    if (files.isEmpty())
        throw Error(QStringLiteral("The suite has no database files."));
    // The first file becomes schema main; NOMUTEX leaves it to callers to use the connection from
    // one thread at a time.
    if (sqlite3_open_v2(QFile::encodeName(files.first().file).constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        // sqlite3_open_v2 leaves the handle null only when it could not allocate one.
        const QString error = m_db ? messageOf(m_db) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        throw DbError(QStringLiteral("Cannot open the SQLite database '%1': %2").arg(files.first().file, error));
    }
    try {
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        for (qsizetype i = 1; i < files.size(); ++i) {
            sqlite3_stmt* attach = nullptr;
            // The schema name is quoted as an identifier, while the file path is bound as a
            // parameter.
            const QByteArray sql = "ATTACH DATABASE ? AS " + sqltext::quotedIdentifier(files[i].name).toUtf8();
            sqlite3_prepare_v2(m_db, sql.constData(), -1, &attach, nullptr);
            const QByteArray file = QFile::encodeName(files[i].file);
            sqlite3_bind_text(attach, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
            const int rc = sqlite3_step(attach);
            sqlite3_finalize(attach);
            if (rc != SQLITE_DONE)
                throw DbError(QStringLiteral("Cannot open the SQLite database '%1': %2").arg(files[i].file, messageOf(m_db)), QString::fromUtf8(sql));
        }
        // Reading each file's schema inside one transaction starts its read transaction now; the
        // copies below all read at these moments.
        execOrThrow(m_db, QStringLiteral("BEGIN"), QStringLiteral("Cannot start reading the suite"));
        // The first file is read as main, because it is not attached under its own name.
        for (qsizetype i = 0; i < files.size(); ++i)
            execOrThrow(m_db,
                        QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master")
                            .arg(i == 0 ? QStringLiteral("main") : sqltext::quotedIdentifier(files[i].name)),
                        QStringLiteral("Cannot read the SQLite database '%1'").arg(files[i].file));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        sqlite3_close_v2(m_db);
        throw;
    }
}

SqliteSnapshot::~SqliteSnapshot()
{
    // Ends the read transaction started in the constructor; its result is ignored.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
}

// Looks the database up by name, so the first match wins.
qint64 SqliteSnapshot::copyInto(const QString& name, ArchiveWriter& archive, qint64 offset, const ByteProgress& progress)
{
    qsizetype index = 0;
    while (index < m_files.size() && m_files[index].name != name)
        ++index;
    if (index == m_files.size())
        throw Error(QStringLiteral("The suite has no database '%1'.").arg(name));
    // The first file is always schema main, whatever its name.
    const QByteArray schema = index == 0 ? QByteArray("main") : name.toUtf8();

    WindowTarget target;
    target.archive = &archive;
    target.offset = offset;
    const RegisteredWindow window(&target);
    sqlite3* copy = nullptr;
    // Opens the registered name through the window file system, so every page the backup writes
    // lands in the archive.
    if (sqlite3_open_v2(window.name(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, windowVfsName) != SQLITE_OK) {
        const QString error = copy ? messageOf(copy) : QStringLiteral("out of memory");
        sqlite3_close_v2(copy);
        throw Error(QStringLiteral("Cannot start the copy of %1: %2").arg(name, error));
    }
    // Declared after window, so it is destroyed first: the connection closes before the name is
    // unregistered and the target leaves the stack.
    const ConnectionCloser closer{copy};
    // The copy goes into the archive and is checked by its checksum: it needs no journal of its own.
    execOrThrow(copy, QStringLiteral("PRAGMA journal_mode = OFF"), QStringLiteral("Cannot prepare the copy of %1").arg(name));
    execOrThrow(copy, QStringLiteral("PRAGMA synchronous = OFF"), QStringLiteral("Cannot prepare the copy of %1").arg(name));

    qint64 pageSize = 0;
    {
        sqlite3_stmt* pragma = nullptr;
        const QByteArray sql = "PRAGMA " + sqltext::quotedIdentifier(QString::fromUtf8(schema)).toUtf8() + ".page_size";
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &pragma, nullptr) == SQLITE_OK && sqlite3_step(pragma) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(pragma, 0);
        sqlite3_finalize(pragma);
    }
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", m_db, schema.constData());
    if (!backup)
        throw DbError(QStringLiteral("Cannot copy %1: %2").arg(name, messageOf(copy)));
    int rc = SQLITE_OK;
    // backup_step returns SQLITE_OK while pages remain and SQLITE_DONE at the end. Any other code
    // ends the loop as a failure. Example: 10000 pages of 4096 bytes, 5904 left after the first
    // step, reports 16777216 of 40960000 bytes.
    do {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            progress(QStringLiteral("copying %1").arg(name), (total - sqlite3_backup_remaining(backup)) * pageSize, total * pageSize);
        }
    } while (rc == SQLITE_OK);
    // Finished before the check, so the backup is released on both paths; rc keeps the step's
    // code.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        // A recorded errno goes to the archive, so its failure carries the real cause and not only
        // the engine's code.
        if (target.lastError != 0)
            archive.fail(target.lastError);
        throw DbError(QStringLiteral("Cannot copy %1: %2").arg(name, QString::fromUtf8(sqlite3_errstr(rc))));
    }
    return target.size;
}

} // namespace ek::tools
