#pragma once

#include <string>
#include <vector>

// The names of the regular files in `directory`, as they are on disk, in no
// particular order; none when the directory cannot be read.
std::vector<std::string> regularFileNames(const std::string& directory);
