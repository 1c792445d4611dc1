#pragma once

#include <string>
#include <vector>

// What the installer's command line asks for. Each argument is compared whole
// and case-sensitively; arguments that match no option are ignored.
struct InstallerOptions
{
    bool help = false;          // a help word came; nothing after it was looked at
    bool silent = false;        // -s
    bool eulaOnly = false;      // -eulaonly
    bool eulaAccepted = false;  // -eulaaccepted
    // The value of every -f in order; each is read in turn and a readable one
    // replaces the script read before it.
    std::vector<std::string> scriptFiles;
};

// The arguments without the program name.
InstallerOptions parseInstallerArguments(const std::vector<std::string>& arguments);
