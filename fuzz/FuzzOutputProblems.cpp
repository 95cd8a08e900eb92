// Every line a tool prints is read for problems: any bytes, as lines, give problems without a
// fault, each place inside its line, with the tool's own patterns beside the built-in forms.
#include "core/OutputProblems.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kestrix::ProblemReader reader({R"((?P<file>\S+)@(?P<line>\d+) (?P<message>.*))"});
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        for (const kestrix::Problem& problem : reader.read(line))
            if (problem.begin > problem.end || problem.end > line.size())
                std::abort();
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return 0;
}
