/*
 * Passes printf-style arguments on to vsyslog as a va_list, which does the formatting.
 */
#include "syslogline.h"

#include <syslog.h>

#include <cstdarg>

namespace nativelog {

void line(int priority, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsyslog(priority, format, arguments);
    va_end(arguments);
}

}  // namespace nativelog
