#include "run/logging.h"

#include "parameters/config.h"
#include "run/logredaction.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Vellora {
namespace {

// The log repeats paths, server texts and commands: a new one is the user's alone.
bool openForAppending(QFile& file, const QString& fileName)
{
    const int descriptor =
        ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    if (file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    return false;
}

}  // namespace

Logging::Logging()
{
    const Config* config = Config::Instance();
    if (!config->isLoggingEnabled())
        return;

    const QString fileName = config->getLoggingFile();
    m_file = std::make_unique<QFile>();
    const bool opened = fileName == QLatin1String("-")
                            ? m_file->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
                            : openForAppending(*m_file, fileName);
    // An unwritable log loses this line only; the run goes on.
    if (!opened)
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
