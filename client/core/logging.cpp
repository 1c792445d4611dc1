/*
 * Writes one log line per object: the constructor opens the target and writes the prefix, each <<
 * adds a value and a blank, and the destructor ends the line. With logging off, no stream exists
 * and the operators do nothing.
 */
#include "logging.h"

#include "config.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace Vellora {

Logging::Logging()
{
    const Config* config = Config::Instance();
    if (!config->isLoggingEnabled())
        return;

    const QString fileName = config->getLoggingFile();
    bool opened = false;
    if (fileName == QLatin1String("-")) {
        m_file = std::make_unique<QFile>();
        // Closing m_file must leave stdout open for the lines and other output that follow.
        opened = m_file->open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    } else {
        m_file = std::make_unique<QFile>(fileName);
        opened = m_file->open(QIODevice::WriteOnly | QIODevice::Append);
    }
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
        // The stream buffers its text, so it is flushed before the file under it closes.
        m_stream->flush();
    }
    m_file->close();
}

Logging& Logging::operator<<(const QString& text)
{
    if (m_stream)
        *m_stream << text << ' ';
    return *this;
}

Logging& Logging::operator<<(int number)
{
    if (m_stream)
        *m_stream << number << ' ';
    return *this;
}

}  // namespace Vellora
