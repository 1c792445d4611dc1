// Setupgauge: shows an installer package's licence and runs its install
// script, in a progress window or silently. Works in the directory it is
// started from.
#include "commandline.h"
#include "installertexts.h"
#include "licencedialogs.h"
#include "progresswindow.h"
#include "scriptoutput.h"
#include "textfile.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <optional>

namespace {

constexpr int kFailure = 1;
// What exit(-1) gives the parent: the licence-only run was refused.
constexpr int kLicenceOnlyRefused = 255;

std::optional<std::string> readScript(const InstallerOptions& options)
{
    std::optional<std::string> script;
    for (const std::string& file : options.scriptFiles)
        takeTextFile(readTextFile(file), script);
    if (!script)
        takeTextFile(readTextFile(InstallerTexts::kDefaultScript), script);
    return script;
}

}  // namespace

int main(int argc, char* argv[])
{
    const InstallerOptions options = parseInstallerArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        fputs(InstallerTexts::kHelp, stdout);
        return 0;
    }
    const std::optional<std::string> script = readScript(options);
    if (!script) {
        fputs(InstallerTexts::kScriptRequired, stdout);
        return kFailure;
    }
    // Silent runs need no display: nothing of GTK is set up.
    if (options.silent)
        return runScriptSilently(*script) ? 0 : kFailure;

    gtk_init(&argc, &argv);
    const bool accepted = options.eulaAccepted || askForLicence();
    if (options.eulaOnly)
        return accepted ? 0 : kLicenceOnlyRefused;
    if (!accepted) {
        fputs(InstallerTexts::kEulaNotAccepted, stdout);
        return kFailure;
    }
    create_progress(*script);
    gtk_main();
    return 0;
}
