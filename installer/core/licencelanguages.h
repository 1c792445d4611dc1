#pragma once

#include <string>
#include <string_view>
#include <vector>

// The language list of the licence dialog: the names of the licence files, as
// they are offered to the user.
//
// Names that are not valid UTF-8 cannot be shown and are left out; the others
// are sorted by case-insensitive ASCII comparison.
std::vector<std::string> licenceLanguages(std::vector<std::string> fileNames);

// A language the dialog selects while it fills its list.
bool isEnglishLicence(std::string_view name);

bool isValidUtf8(std::string_view text);
