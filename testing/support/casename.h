#pragma once

#include <cctype>
#include <string>

// A readable GoogleTest parameter name from a case's description:
// "key as the last argument" -> "KeyAsTheLastArgument".
inline std::string caseName(const char* description)
{
    std::string name;
    bool startOfWord = true;
    for (const char* c = description; *c; ++c) {
        const unsigned char character = static_cast<unsigned char>(*c);
        if (!std::isalnum(character)) {
            startOfWord = true;
            continue;
        }
        name += static_cast<char>(startOfWord ? std::toupper(character) : character);
        startOfWord = false;
    }
    return name.empty() ? std::string("Unnamed") : name;
}

// For INSTANTIATE_TEST_SUITE_P over structs with a `name` member.
struct CaseNameOf
{
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        return caseName(info.param.name);
    }
};
