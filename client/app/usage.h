#pragma once

#include <QString>

// The usage text for a program started as programPath, version line included.
QString usageText(const QString& programPath);

// Writes the usage text for this process to standard output; returns the
// run code of success.
int printHelp();
