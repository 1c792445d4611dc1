#pragma once

#include <string>
#include <string_view>

// Text as GTK can show it: invalid UTF-8 sequences become replacement characters.
std::string displayable(std::string_view text);

// Every window of the installer takes the package's icon, when it has one.
void useInstallerIcon();
