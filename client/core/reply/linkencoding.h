#pragma once

#include <QString>

namespace Vellora {

// A link as the server or a placeholder gave it, read as a user's input and
// fully percent-encoded.
QString fullyEncodedLink(const QString& userInput);

}  // namespace Vellora
