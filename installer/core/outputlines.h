#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts a block's output into the lines the installer prints and shows: a line
// ends after its line feed or after 1023 bytes, whichever comes first, and
// every line feed and carriage return in it becomes a blank.
class OutputLineSplitter
{
public:
    static constexpr size_t kMaxLineBytes = 1023;

    // Adds output bytes; the lines they complete are appended to `lines`.
    void feed(std::string_view bytes, std::vector<std::string>& lines);
    // At the end of the output: the unfinished last line, if any.
    void finish(std::vector<std::string>& lines);

private:
    void emit(size_t length, std::vector<std::string>& lines);

    std::string m_pending;
    size_t m_start = 0;  // where the first unemitted byte of m_pending is
};
