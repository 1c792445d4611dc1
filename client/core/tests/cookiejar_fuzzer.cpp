// Feeds arbitrary bytes to the cookie file reader; what it keeps must come
// back unchanged through the writer and the reader.
#include "service/cookiejar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QNetworkCookie> cookies =
        Vellora::decodeCookies(QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    if (Vellora::decodeCookies(Vellora::encodeCookies(cookies)) != cookies)
        std::abort();
    return 0;
}
