/*
 * Turns a mode word into its RunMode through a hash that is built once, at the first call.
 */
#include "runmode.h"

#include <QHash>

namespace Vellora {

std::optional<RunMode> runModeOf(const QString& word)
{
    static const QHash<QString, RunMode> modes = {
        {"-check", RunMode::Check},       {"-update", RunMode::Update},         {"-download", RunMode::Download},
        {"-execute", RunMode::Execute},   {"-messages", RunMode::Messages},     {"-manager", RunMode::Manager},
        {"-register", RunMode::Register}, {"-unregister", RunMode::Unregister}, {"-clean", RunMode::Clean},
    };
    const auto mode = modes.constFind(word);
    // The match is exact: "check" without its dash, "-Check" or an empty word gives no mode.
    if (mode == modes.cend())
        return std::nullopt;
    return *mode;
}

}  // namespace Vellora
