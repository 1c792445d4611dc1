/*
 * Fills the option flags in one pass from left to right, comparing each argument with a fixed set
 * of spellings, so "-EulaOnly" matches none. A flag is only ever switched on, and repeating it
 * changes nothing.
 */
#include "commandline.h"

namespace {

bool isOneOf(const std::string& argument, std::initializer_list<const char*> forms)
{
    for (const char* form : forms) {
        if (argument == form)
            return true;
    }
    return false;
}

}  // namespace

InstallerOptions parseInstallerArguments(const std::vector<std::string>& arguments)
{
    InstallerOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (isOneOf(argument, {"-eulaonly", "-EULAONLY"}))
            options.eulaOnly = true;
        else if (isOneOf(argument, {"-eulaaccepted", "-EULAACCEPTED"}))
            options.eulaAccepted = true;
        else if (isOneOf(argument, {"-s", "-S"}))
            options.silent = true;
        else if (isOneOf(argument, {"-f", "-F"})) {
            // The file name is not skipped: it is looked at as an option too.
            if (i + 1 < arguments.size())
                options.scriptFiles.push_back(arguments[i + 1]);
        } else if (isOneOf(argument, {"-h", "-H", "-help", "-HELP", "-?"})) {
            // Flags set by earlier arguments stay set; only the script names are dropped, so "-s
            // -f a.sh -h" yields silent and help with no script.
            options.help = true;
            options.scriptFiles.clear();
            return options;
        }
    }
    return options;
}
