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

// The log repeats paths, server texts and commands: a new one is the user's
// alone, and one that is there is written only when it is the user's own,
// never through a final link that someone could have planted.
LogOpening openForAppending(QFile& file, const QString& fileName)
{
    const int descriptor =
        ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return errno == ELOOP || isLinkOrSomeoneElses(fileName) ? LogOpening::Refused : LogOpening::Failed;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return LogOpening::Refused;
    }
    if (file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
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

void refuse(const QString& fileName)
{
    const std::lock_guard<std::mutex> lock(refusalMutex);
    if (std::exchange(refusedLog, fileName) != fileName)
        std::fprintf(stderr, "WARNING: Not logging to %s: it is a link, or another user's file\n",
                     QFile::encodeName(fileName).constData());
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
        refuse(fileName);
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
