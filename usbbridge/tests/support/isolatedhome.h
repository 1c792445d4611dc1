#pragma once

#include <string>

// Points HOME, XDG_CONFIG_HOME, TMPDIR and XDG_RUNTIME_DIR of this process
// (and so of its children) into a new private directory, removed again by
// removeIsolatedHome(). Returns the directory.
std::string isolateHome();
void removeIsolatedHome(const std::string& directory);
