#pragma once

#include <QtGlobal>

namespace Vellora {

// Our connections are fixed by design; one that fails is a programming error.
inline void checkConnected(bool connected, const char* what)
{
    if (!connected)
        qFatal("connection failed: %s", what);
}

}  // namespace Vellora
