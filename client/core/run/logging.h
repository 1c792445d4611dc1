#pragma once

#include <QString>

#include <memory>

class QFile;
class QTextStream;

namespace Vellora {

// One log line per statement: Logging() << "text" << 7; writes "LOG: text 7 \n"
// to the run's log file, or nothing when logging is off. Each line opens,
// appends to and closes the file, so concurrent writers interleave only
// between lines. Control characters in a text item are written escaped, so an
// item can never end the line or start another; a new log file is made 0600.
// A log file that is a link, or that another user owns, is never written:
// the run says so once on standard error and goes on without its log.
class Logging
{
public:
    Logging();
    ~Logging();
    Logging(const Logging&) = delete;
    Logging& operator=(const Logging&) = delete;

    Logging& operator<<(const QString& text);
    Logging& operator<<(int number);

private:
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_stream;
};

}  // namespace Vellora
