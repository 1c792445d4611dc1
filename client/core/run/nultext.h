#pragma once

#include <QByteArray>
#include <QString>

namespace Vellora {

// The UTF-8 text of bytes up to the first NUL byte, as a C reader of the
// same bytes sees it.
inline QString textUpToNul(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData());
}

}  // namespace Vellora
