#pragma once

// The syslog lines of the native libraries.
namespace nativelog {

// syslog(priority, format, ...)
void line(int priority, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace nativelog
