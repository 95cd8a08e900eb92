// A resident Kestrix and its client read each other's messages: any bytes decode without a
// fault, and what decodes encodes back to the same bytes.
#include "core/WarmProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto request = kestrix::decodeWarmRequest(bytes))
        if (kestrix::encodeWarmRequest(*request) != bytes)
            std::abort();
    if (const auto reply = kestrix::decodeWarmReply(bytes))
        if (kestrix::encodeWarmReply(*reply) != bytes)
            std::abort();
    return 0;
}
