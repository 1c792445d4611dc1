#pragma once

// "veclient -sha1 <file>": prints the file's SHA-1 checksum, or "n/a" when the
// file cannot be read, then a blank and the path as given, like sha1sum.
bool isChecksumUtility(int argc, char* argv[]);

// Needs no display: it makes only a core application. Returns the exit code:
// success, or kWrongParameter with a bare "n/a" line when no path follows.
int runChecksumUtility(int& argc, char* argv[]);
