#include "bridgelog.h"

#include <syslog.h>

#include <cstdarg>

namespace bridgelog {

void line(int priority, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsyslog(priority, format, arguments);
    va_end(arguments);
}

void outcome(bool ok, const char* success, const char* failure)
{
    syslog(LOG_INFO, "%s", ok ? success : failure);
}

} // namespace bridgelog
