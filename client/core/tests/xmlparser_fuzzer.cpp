// Feeds arbitrary text to the reply reader.
#include "parameters/config.h"
#include "reply/xmlparser.h"

#include <cstddef>
#include <cstdint>

// Each input gets a fresh Config, so nothing stored by an earlier one matters; the product code
// brings the product comparison into play.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vellora::Config config;
    config.setProductCode(QStringLiteral("P1"));
    Vellora::XmlParser parser(nullptr, &config);
    parser.parse(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    return 0;
}
