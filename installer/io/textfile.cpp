/*
 * Reads a file in one piece and decides what its result does to a text held from an earlier file.
 */
#include "textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Reads until `size` bytes are in or the file ends early.
bool readFully(int descriptor, std::string& buffer)
{
    size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = read(descriptor, buffer.data() + done, buffer.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means the file is now shorter than its status said; the part already read is given
        // up.
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return true;
}

}  // namespace

TextFile readTextFile(const std::string& path)
{
    TextFile file;
    struct stat status
    {
    };
    if (stat(path.c_str(), &status) != 0)
        return file;
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return file;

    // The file is open, so an empty one or a failed read keeps this status from here on.
    file.status = TextFile::Status::Unreadable;
    std::string buffer(static_cast<size_t>(status.st_size), '\0');
    if (!buffer.empty() && readFully(descriptor, buffer)) {
        file.status = TextFile::Status::Read;
        file.text = std::move(buffer);
    }
    close(descriptor);
    return file;
}

void takeTextFile(TextFile file, std::optional<std::string>& heldText)
{
    switch (file.status) {
    case TextFile::Status::Missing:
        break;
    case TextFile::Status::Unreadable:
        // After "one.sh" and then an empty file no text is held, and the caller falls back to its
        // default script.
        heldText.reset();
        break;
    case TextFile::Status::Read:
        heldText = std::move(file.text);
        break;
    }
}
