// Every line a tool prints is scanned for file:line links: any line gives links without a
// fault, each inside the line, and each link's path resolves or not without one.
#include "core/OutputLinks.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    for (const kestrix::OutputLink& link : kestrix::findOutputLinks(line)) {
        if (link.begin > link.end || link.end > line.size())
            std::abort();
        (void)kestrix::linkedFile(link.path, "/w/tool",
                                  [](const std::string& path) -> std::optional<std::string> {
                                      return "/drive_c/" + path;
                                  });
    }
    return 0;
}
