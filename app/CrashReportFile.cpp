#include "app/CrashReportFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ek::crashfile {

namespace {

// Everything below is read by the signal handler, so it lives in fixed storage that needs no
// allocation at the time of the crash.
constexpr size_t pathCapacity = 4096;
char reportFolder[pathCapacity];
char fileNamePrefix[128] = "crash";
char lastReportPath[pathCapacity];

// Two header buffers: the program fills the one not in use and then switches, so a signal always
// finds a complete header.
struct HeaderBuffer
{
    char text[headerCapacity];
    size_t length = 0;
};
HeaderBuffer headers[2];
std::atomic<int> currentHeader{0};

std::atomic<unsigned> reportSequence{0};
volatile sig_atomic_t handlingSignal = 0;
volatile sig_atomic_t reportWrittenForEnd = 0;

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int maxFrames = 128;
void* frames[maxFrames];
// A stack of its own for the handler, so that a stack overflow can still be reported.
constexpr size_t alternateStackSize = 64 * 1024;
alignas(16) char alternateStack[alternateStackSize];

// Appends to a fixed buffer, cutting what does not fit; async-signal-safe.
class Text
{
  public:
    Text(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) { m_buffer[0] = '\0'; }

    Text& add(const char* text) { return add(text, std::strlen(text)); }
    Text& add(const char* text, size_t length)
    {
        for (size_t i = 0; i < length && m_length + 1 < m_capacity; ++i)
            m_buffer[m_length++] = text[i];
        m_buffer[m_length] = '\0';
        return *this;
    }
    Text& number(unsigned long value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        while (count < minDigits && count < 24)
            digits[count++] = '0';
        while (count > 0)
            add(&digits[--count], 1);
        return *this;
    }
    Text& hex(unsigned long value)
    {
        static const char hexDigits[] = "0123456789abcdef";
        char digits[18];
        int count = 0;
        do {
            digits[count++] = hexDigits[value & 0xf];
            value >>= 4;
        } while (value != 0 && count < 18);
        add("0x");
        while (count > 0)
            add(&digits[--count], 1);
        return *this;
    }

    const char* data() const { return m_buffer; }
    size_t length() const { return m_length; }

  private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
};

struct CivilTime
{
    long year;
    unsigned month, day, hour, minute, second;
};

// UTC calendar time from the clock without the C library's time zone code, which is not safe in a
// signal handler (days to civil date after H. Hinnant's public-domain algorithm).
CivilTime utcNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long seconds = now.tv_sec;
    long days = seconds / 86400;
    long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime t{};
    t.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    t.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    t.year = static_cast<long>(yearOfEra) + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<unsigned>(rest / 3600);
    t.minute = static_cast<unsigned>(rest % 3600 / 60);
    t.second = static_cast<unsigned>(rest % 60);
    return t;
}

bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Opens a new report file of its own (never an existing file, never through a link) and leaves its
// path in lastReportPath. -1 when none can be created.
int openNewReport(const CivilTime& t)
{
    if (reportFolder[0] == '\0')
        return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        Text path(lastReportPath, pathCapacity);
        path.add(reportFolder).add("/").add(fileNamePrefix).add("-");
        path.number(static_cast<unsigned long>(t.year), 4).number(t.month, 2).number(t.day, 2).add("-");
        path.number(t.hour, 2).number(t.minute, 2).number(t.second, 2).add("-");
        path.number(static_cast<unsigned long>(::getpid())).add("-").number(reportSequence.fetch_add(1));
        path.add(reportSuffix);
        const int fd =
            ::open(lastReportPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::fchmod(fd, S_IRUSR | S_IWUSR);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    lastReportPath[0] = '\0';
    return -1;
}

// The report: header, time, `body`, stack trace. Async-signal-safe once the stack-trace machinery has
// been loaded (prepareFolder does that).
bool writeReportFile(const char* body, size_t bodyLength)
{
    const CivilTime t = utcNow();
    const int fd = openNewReport(t);
    if (fd < 0)
        return false;
    const HeaderBuffer& header = headers[currentHeader.load()];
    char timeBuffer[64];
    Text time(timeBuffer, sizeof timeBuffer);
    time.add("Time: ")
        .number(static_cast<unsigned long>(t.year), 4)
        .add("-")
        .number(t.month, 2)
        .add("-")
        .number(t.day, 2);
    time.add(" ").number(t.hour, 2).add(":").number(t.minute, 2).add(":").number(t.second, 2).add(" UTC\n");
    static const char traceTitle[] = "\nStack trace:\n";
    bool written = writeAll(fd, header.text, header.length) && writeAll(fd, time.data(), time.length()) &&
                   writeAll(fd, body, bodyLength) && writeAll(fd, traceTitle, sizeof traceTitle - 1);
    if (written) {
        const int depth = ::backtrace(frames, maxFrames);
        ::backtrace_symbols_fd(frames, depth, fd);
    }
    written = ::close(fd) == 0 && written;
    return written;
}

const char* signalDescription(int signalNumber)
{
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGABRT:
        return "SIGABRT (abnormal end)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    default:
        return "unexpected signal";
    }
}

void endWithSignal(int signalNumber)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    // A fault that the instruction raised comes back with the default action on return; anything
    // else that got here must still end the program.
    if (signalNumber != SIGSEGV && signalNumber != SIGBUS && signalNumber != SIGFPE && signalNumber != SIGILL)
        ::_exit(128 + signalNumber);
}

void onFatalSignal(int signalNumber, siginfo_t* info, void*)
{
    // A second fault while the report is written: no second try, end at once.
    if (handlingSignal) {
        endWithSignal(signalNumber);
        return;
    }
    handlingSignal = 1;
    if (!reportWrittenForEnd) {
        char bodyBuffer[256];
        Text body(bodyBuffer, sizeof bodyBuffer);
        body.add("Signal: ").add(signalDescription(signalNumber)).add("\n");
        if (info && signalNumber != SIGABRT)
            body.add("Address: ").hex(reinterpret_cast<unsigned long>(info->si_addr)).add("\n");
        writeReportFile(body.data(), body.length());
    }
    endWithSignal(signalNumber);
}

void copyInto(char* target, size_t capacity, const QByteArray& value)
{
    Text text(target, capacity);
    text.add(value.constData(), static_cast<size_t>(value.size()));
}

} // namespace

bool prepareFolder(const QString& folderPath, QString* error)
{
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QByteArray path = QFile::encodeName(folderPath);
    if (path.isEmpty() || static_cast<size_t>(path.size()) + 256 >= pathCapacity)
        return fail(QStringLiteral("The crash-report folder name is empty or too long."));
    // The parents are the user's own data folders; only the last one must be closed to others.
    const int lastSlash = path.lastIndexOf('/');
    if (lastSlash > 0) {
        QByteArray parent;
        for (const QByteArray& part : path.left(lastSlash).split('/')) {
            parent += part + '/';
            if (!part.isEmpty())
                ::mkdir(parent.constData(), S_IRWXU);
        }
    }
    if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return fail(QStringLiteral("Cannot create the crash-report folder %1: %2")
                        .arg(folderPath, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail(QStringLiteral("The crash-report folder %1 is not a folder.").arg(folderPath));
    if (status.st_uid != ::geteuid())
        return fail(QStringLiteral("The crash-report folder %1 belongs to another user.").arg(folderPath));
    if ((status.st_mode & 07777) != S_IRWXU && ::chmod(path.constData(), S_IRWXU) != 0)
        return fail(QStringLiteral("Cannot close the crash-report folder %1 to other users: %2")
                        .arg(folderPath, QString::fromLocal8Bit(std::strerror(errno))));
    copyInto(reportFolder, pathCapacity, path);
    // The first call loads the unwinder library, which must not happen inside a signal handler.
    ::backtrace(frames, maxFrames);
    return true;
}

QString folder()
{
    return QFile::decodeName(reportFolder);
}

void setHeader(const QByteArray& header)
{
    const int next = 1 - currentHeader.load();
    const size_t length = std::min(static_cast<size_t>(header.size()), static_cast<size_t>(headerCapacity));
    std::memcpy(headers[next].text, header.constData(), length);
    headers[next].length = length;
    currentHeader.store(next);
}

void setFileNamePrefix(const QByteArray& prefix)
{
    copyInto(fileNamePrefix, sizeof fileNamePrefix, prefix.isEmpty() ? QByteArray("crash") : prefix);
}

QString writeReport(const QByteArray& body)
{
    if (!writeReportFile(body.constData(), static_cast<size_t>(body.size())))
        return {};
    return QFile::decodeName(lastReportPath);
}

void installSignalHandlers()
{
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackSize;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // Reset to the default at entry and not blocked inside: a fault of the same kind while the report
    // is written ends the program instead of looping or hanging.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void removeSignalHandlers()
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &fallback, nullptr);
}

void reportAlreadyWritten()
{
    reportWrittenForEnd = 1;
}

} // namespace ek::crashfile
