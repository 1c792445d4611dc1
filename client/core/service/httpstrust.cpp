#include "service/httpstrust.h"

#include <QUrl>

namespace Vellora {

namespace {

// One call at a time: requests are made in the GUI thread, which waits for a
// set-up run ahead on another thread before its first request.
std::function<void()>& pendingSetUp()
{
    static std::function<void()> setUp;
    return setUp;
}

}  // namespace

void setHttpsTrust(std::function<void()> setUp)
{
    pendingSetUp() = std::move(setUp);
}

void prepareTrustFor(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || !pendingSetUp())
        return;
    const std::function<void()> setUp = std::move(pendingSetUp());
    pendingSetUp() = nullptr;
    setUp();
}

}  // namespace Vellora
