#pragma once

// "veclient -copy <source> <destination>": the update runner starts it, under
// an elevation program when needed, to copy a file with the rights it has.
bool isCopyUtility(int argc, char* argv[]);

// Needs no display: it makes only a core application. Returns the exit code:
// success when copied, kCopyFailed when not, kWrongParameter when fewer than
// two paths follow. Paths after the destination are ignored.
int runCopyUtility(int& argc, char* argv[]);
