#include "run/logging.h"

#include "parameters/config.h"
#include "run/logredaction.h"

#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace Vellora {
namespace {

enum class LogOpening
{
    Opened,
    Failed,   // this line is lost; the next one tries again
    Refused,  // a link, or another user's file: never written
    Unread,   // a FIFO nobody reads, which would hold the run: never written
};

// A link, or a file of another user, that may well be closed to us (also by
// the system's protection of such files in shared folders).
bool isLinkOrSomeoneElses(const QString& fileName)
{
    struct stat status
    {
    };
    return ::lstat(QFile::encodeName(fileName).constData(), &status) == 0
           && (S_ISLNK(status.st_mode) || status.st_uid != ::geteuid());
}

bool isFifo(const QByteArray& name)
{
    struct stat status
    {
    };
    return ::lstat(name.constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A copy of the run's standard output or error when the name leads to it
// (/dev/stderr, /proc/self/fd/1): what the run writes there anyway, whoever
// made the link. -1 otherwise.
int standardStreamNamed(const QByteArray& name)
{
    struct stat named
    {
    };
    if (::stat(name.constData(), &named) != 0)
        return -1;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status
        {
        };
        if (::fstat(stream, &status) == 0 && status.st_dev == named.st_dev && status.st_ino == named.st_ino)
            return ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    }
    return -1;
}

// The log repeats paths, server texts and commands: a new one is the user's
// alone, and one that is there is written only when it is the user's own,
// never through a final link that someone could have planted. A device (a
// terminal, /dev/null) and the run's own standard streams are used as given.
// Nothing blocks: a FIFO nobody reads is refused.
LogOpening openForAppending(QFile& file, const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    int descriptor =
        ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    bool ownStream = false;
    if (descriptor < 0 && errno == ELOOP) {
        descriptor = standardStreamNamed(name);
        if (descriptor < 0)
            return LogOpening::Refused;
        ownStream = true;
    }
    if (descriptor < 0) {
        if (errno == ENXIO && isFifo(name))
            return LogOpening::Unread;
        return isLinkOrSomeoneElses(fileName) ? LogOpening::Refused : LogOpening::Failed;
    }
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || (!ownStream && !S_ISCHR(status.st_mode) && status.st_uid != ::geteuid())) {
        ::close(descriptor);
        return LogOpening::Refused;
    }
    // The open was what could block for good; the lines are written as to
    // any file, each one whole, now that a FIFO has its reader.
    if (!ownStream)
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // Not in append mode, which would seek, and a terminal or pipe cannot;
    // a file of ours was opened to append.
    if (file.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        return LogOpening::Opened;
    ::close(descriptor);
    return LogOpening::Failed;
}

// The log file refused in this process: left unused from then on, which the
// run says once. Lines may come from more than one thread.
std::mutex refusalMutex;
QString refusedLog;

bool isRefused(const QString& fileName)
{
    const std::lock_guard<std::mutex> lock(refusalMutex);
    return fileName == refusedLog;
}

void refuse(const QString& fileName, const char* why)
{
    const std::lock_guard<std::mutex> lock(refusalMutex);
    if (std::exchange(refusedLog, fileName) != fileName)
        std::fprintf(stderr, "WARNING: Not logging to %s: %s\n", QFile::encodeName(fileName).constData(), why);
}

}  // namespace

Logging::Logging()
{
    const Config* config = Config::Instance();
    if (!config->isLoggingEnabled())
        return;

    const QString fileName = config->getLoggingFile();
    if (isRefused(fileName))
        return;
    m_file = std::make_unique<QFile>();
    const LogOpening opening =
        fileName == QLatin1String("-")
            ? (m_file->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ? LogOpening::Opened
                                                                                        : LogOpening::Failed)
            : openForAppending(*m_file, fileName);
    // An unwritable log loses this line only; the run goes on, as it does
    // without a refused one.
    if (opening == LogOpening::Refused)
        refuse(fileName, "it is a link, or another user's file");
    if (opening == LogOpening::Unread)
        refuse(fileName, "it is a FIFO that nobody reads");
    if (opening != LogOpening::Opened)
        return;
    m_stream = std::make_unique<QTextStream>(m_file.get());
    *m_stream << "LOG: ";
}

Logging::~Logging()
{
    if (!m_file)
        return;
    if (m_stream) {
        *m_stream << '\n';
        m_stream->flush();
    }
    m_file->close();
}

Logging& Logging::operator<<(const QString& text)
{
    if (m_stream)
        *m_stream << escapeControlCharacters(text) << ' ';
    return *this;
}

Logging& Logging::operator<<(int number)
{
    if (m_stream)
        *m_stream << number << ' ';
    return *this;
}

}  // namespace Vellora
