#pragma once

#include "core/LaunchChain.h"
#include "core/OutputRun.h"
#include "core/StartRequest.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix {

// What passes between kestrix-client and a resident Kestrix over their socket: one request,
// one reply, each a message of length-prefixed fields. Anything malformed, truncated or
// larger than the bound decodes as nothing, which both sides treat as "start cold".
inline constexpr std::size_t kMaxWarmMessageBytes = 4u << 20;

// How long kestrix-client waits for the resident instance to say that it has shown the menu
// before it starts cold instead: a stopped or stalled instance must not hold up the host's
// tool run. Once the menu is shown, the client waits for the choice without limit.
inline constexpr int kWarmShownWaitMs = 400;

// The environment variables a request carries: the display, and what Kestrix reads of Wine.
inline constexpr std::string_view kWarmVariables[] = {"DISPLAY", "WINEPREFIX", "OS",
                                                      "windir",  "WINELOADER", "PATH"};

struct WarmRequest {
    // Notice: a program of a warm menu's tool could not start; `arguments` holds the tool's
    // name, the program's path and the reason, for the resident instance to tell the desktop.
    // OutputWindow: kestrix-run asks the resident instance to show a run's output window; on
    // the answer Shown the connection becomes the run's channel (see showOutputWindow).
    // DesktopNotice: a word for the desktop, `arguments` its summary, body and picture file
    // ("" Kestrix's icon).
    enum class Kind { Menu, Quit, Notice, OutputWindow, DesktopNotice };
    Kind kind = Kind::Menu;
    // As main() gets them: item 0 is the client's own path.
    std::vector<std::string> arguments;
    std::string folder;
    // Name and value of each variable of kWarmVariables that is set.
    std::vector<std::pair<std::string, std::string>> environment;
    // Menu: the tool to start without showing it (--again, --tool), if any.
    ToolPick pick{};
    bool operator==(const WarmRequest&) const = default;

    // The value of a carried variable, or null when it was not set.
    const char* variable(std::string_view name) const;
};

struct WarmReply {
    enum class Kind {
        Cold,      // start a cold kestrix with the same arguments
        Run,       // run `chain`, then end
        Configure, // start kestrix --configure with the arguments
        Nothing,   // the menu was closed without a choice: end
        Shown,     // not an answer yet: the menu is open, the answer follows
    };
    Kind kind = Kind::Cold;
    ResolvedChain chain;
    // Run: where the tool's output goes, as stored (see toolOutputOf), the Options' commands
    // for it, and what its window reads problems with.
    std::string output;
    OutputCommands commands;
    ProblemSources problems{};
    bool operator==(const WarmReply&) const = default;
};

std::string encodeWarmRequest(const WarmRequest& request);
std::optional<WarmRequest> decodeWarmRequest(std::string_view bytes);
std::string encodeWarmReply(const WarmReply& reply);
std::optional<WarmReply> decodeWarmReply(std::string_view bytes);

} // namespace kestrix
