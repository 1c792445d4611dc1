#pragma once

#include <QString>

#include <optional>

namespace Vellora {

// What a run does, as its mode word on the command line names it.
enum class RunMode
{
    Check,       // "-check"
    Update,      // "-update"
    Download,    // "-download"
    Execute,     // "-execute"
    Messages,    // "-messages"
    Manager,     // "-manager"
    Register,    // "-register"
    Unregister,  // "-unregister"
    Clean,       // "-clean"
};

// The mode that word names; none for any other text (words are case-sensitive).
std::optional<RunMode> runModeOf(const QString& word);

}  // namespace Vellora
