/*
 * Sends one of two texts to syslog, chosen by a command's result.
 */
#include "bridgelog.h"

#include <syslog.h>

namespace bridgelog {

void outcome(bool ok, const char* success, const char* failure)
{
    syslog(LOG_INFO, "%s", ok ? success : failure);
}

}  // namespace bridgelog
