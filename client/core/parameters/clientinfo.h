#pragma once

#include <QString>

// Who this client is: the names and version it shows, sends and stores under.
namespace Vellora::ClientInfo {

constexpr int kMajor = 1;
constexpr int kMinor = 3;
constexpr int kPatch = 3;
constexpr int kBuild = 159;

inline QString organization()
{
    return QStringLiteral("Vellora");
}
inline QString application()
{
    return QStringLiteral("Client");
}

// "1.3.3.159"
inline QString fullVersion()
{
    return QStringLiteral("%1.%2.%3.%4").arg(kMajor).arg(kMinor).arg(kPatch).arg(kBuild);
}

}  // namespace Vellora::ClientInfo
