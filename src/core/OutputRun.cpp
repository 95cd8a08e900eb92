#include "core/OutputRun.h"

#include "core/CommandLine.h"
#include "core/WireFormat.h"

#include <array>

namespace kestrix {

namespace {

// Each choice's stored text and caption, in the enum's order.
struct OutputNames {
    std::string_view text;
    std::string_view caption;
};
constexpr std::array<OutputNames, 4> kOutputNames = {
    {{"inherit", "As started"},
     {"window", "Kestrix window"},
     {"window-on-failure", "Kestrix window if it fails"},
     {"terminal", "Terminal"}}};
constexpr std::string_view kRequestMagic = "KXOR1";

std::string replacedAll(std::string text, std::string_view name, const std::string& value) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, from)) {
        out.append(text, from, at - from);
        out += value;
        from = at + name.size();
    }
    out.append(text, from);
    return out;
}

} // namespace

std::string_view toolOutputText(ToolOutput output) {
    return kOutputNames[static_cast<std::size_t>(output)].text;
}

std::string_view toolOutputCaption(ToolOutput output) {
    return kOutputNames[static_cast<std::size_t>(output)].caption;
}

ToolOutput toolOutputOf(std::string_view stored) {
    for (std::size_t n = 0; n < kOutputNames.size(); ++n)
        if (kOutputNames[n].text == stored)
            return static_cast<ToolOutput>(n);
    return ToolOutput::AsStarted;
}

std::string encodeOutputRunRequest(const OutputRunRequest& request) {
    WireWriter out(kRequestMagic);
    writeChain(out, request.chain);
    out.number(request.wine.active ? 1 : 0);
    out.text(request.wine.prefix);
    out.number(request.onlyOnFailure ? 1 : 0);
    out.text(request.openAtLine);
    return out.take();
}

std::optional<OutputRunRequest> decodeOutputRunRequest(std::string_view bytes) {
    WireReader in(bytes, kRequestMagic, std::size_t{8} << 20);
    OutputRunRequest request;
    request.chain = readChain(in);
    const auto flag = [&in] {
        const std::uint32_t value = in.number();
        if (value > 1)
            in.fail();
        return value == 1;
    };
    request.wine.active = flag();
    request.wine.prefix = in.text();
    request.onlyOnFailure = flag();
    request.openAtLine = in.text();
    if (!in.finished())
        return std::nullopt;
    return request;
}

std::vector<std::string> openAtLineItems(std::string_view command, const std::string& file,
                                         int line, int column) {
    std::vector<std::string> items =
        splitCommandLine(std::string(command.empty() ? kDefaultOpenAtLine : command));
    // The file's name goes in last, so a file named like a macro is not replaced in turn.
    for (std::string& item : items)
        item =
            replacedAll(replacedAll(replacedAll(std::move(item), "%COLUMN", std::to_string(column)),
                                    "%LINE", std::to_string(line)),
                        "%FILE", file);
    return items;
}

} // namespace kestrix
