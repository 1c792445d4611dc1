#pragma once

// "veclient -copy <source> <destination>": the update runner starts it, under
// an elevation program when needed, to copy a file with the rights it has.
bool isCopyUtility(int argc, char* argv[]);

// Needs no display: it makes only a core application. Returns the exit code:
// 0 when copied, 255 when not, 102 when fewer than two paths follow. Paths
// after the destination are ignored.
int runCopyUtility(int& argc, char* argv[]);
