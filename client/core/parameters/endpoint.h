#pragma once

#include <QString>

namespace Vellora {

// The built-in API endpoint of the update service.
QString builtInEndpoint();

// Every "https" in the endpoint turned into "http" (the -http switch).
QString switchedToHttp(QString endpoint);

}  // namespace Vellora
