#pragma once

#include <optional>
#include <string>

// The result of reading a whole script or licence file.
struct TextFile
{
    enum class Status
    {
        Missing,     // no status or cannot be opened: a text held before stays
        Unreadable,  // opened, but empty or not read whole: a text held before is dropped too
        Read,
    };
    Status status = Status::Missing;
    std::string text;
};

// Reads the file whole, as large as its status says it is.
TextFile readTextFile(const std::string& path);

// Applies a read to the text held so far, which may be none.
void takeTextFile(TextFile file, std::optional<std::string>& heldText);
