#pragma once

// Text from a device for a Java string: the bytes read as UTF-8, every byte
// sequence that is not valid UTF-8 replaced by U+FFFD, so that Java always
// gets a well-formed string whatever the frame sent.

#include <string>
#include <string_view>

std::u16string javaTextFromBytes(std::string_view bytes);
