// Feeds arbitrary replies, as one read gives them, to the copy of the model
// text into the 60 bytes that callers of GetProductModel give.

#include "commandforms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Report reply = reportFrom(data, static_cast<int>(std::min<size_t>(size, kReportSize)));
    // Exactly the callers' room, on the heap, so that a byte beyond it is caught.
    const auto model = std::make_unique<char[]>(kModelTextMax + 1);
    copyModelText(reply, model.get());
    const size_t length = std::min<size_t>(reply[3], kModelTextMax);
    if (model[length] != '\0' || std::memcmp(model.get(), reply.data() + 5, length) != 0)
        __builtin_trap();
    return 0;
}
