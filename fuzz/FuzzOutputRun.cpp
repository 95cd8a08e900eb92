// kestrix-run and the window read each other's messages: any bytes split into frames and
// decode as a run request or an event without a fault, and what decodes encodes back to a
// message that decodes the same.
#include "core/OutputEvents.h"
#include "core/OutputRun.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto request = kestrix::decodeOutputRunRequest(bytes))
        if (kestrix::decodeOutputRunRequest(kestrix::encodeOutputRunRequest(*request)) != request)
            std::abort();
    if (const auto event = kestrix::decodeOutputEvent(bytes)) {
        const auto again = kestrix::decodeOutputEvent(kestrix::encodeOutputEvent(*event));
        if (!again || kestrix::encodeOutputEvent(*again) != kestrix::encodeOutputEvent(*event))
            std::abort();
    }
    kestrix::FrameSplitter splitter;
    for (const std::string& message : splitter.feed(bytes)) {
        (void)kestrix::decodeOutputRunRequest(message);
        (void)kestrix::decodeOutputEvent(message);
    }
    return 0;
}
