#pragma once

#include "core/LaunchChain.h"
#include "core/WarmProtocol.h"
#include "platform/Descriptor.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// What kestrix-client does after asking a resident Kestrix for the menu.
enum class WarmOutcome {
    Cold,      // exec a cold kestrix with the same arguments
    Configure, // exec kestrix --configure with the host's values
    Done,      // the chosen tool's chain ran, or nothing was chosen: end
};

// The request for this start: the arguments as main() got them, the working folder and the
// variables Kestrix reads, from `variable` (null when unset).
WarmRequest warmRequestFor(std::vector<std::string> arguments, std::string folder,
                           const std::function<const char*(const char*)>& variable);

// Asks the resident instance at `socketPath`, which must run as `expectedUser`, for the menu:
// its answer, once it has said within `shownWaitMs` that the menu is open (then without
// limit, as long as the user takes), or nothing (no instance, a refused peer, a silent,
// stopped, dead or confused one). A connection given up on is closed, so that the instance,
// when it wakes, serves nobody.
std::optional<WarmReply> askWarm(const WarmRequest& request, const std::string& socketPath,
                                 platform::UserId expectedUser, int shownWaitMs = kWarmShownWaitMs);

// Asks as askWarm does and waits for the user's choice; a chosen tool's chain is run here, by the
// launch rules, through `starter`, as the host's child with the host's environment, each step
// that does not start told to `report`. Any failure (no resident, a refused peer, a busy,
// stale or stopped one, one that dies before it answers) gives Cold.
WarmOutcome runWarmRequest(const WarmRequest& request, const std::string& socketPath,
                           platform::UserId expectedUser, ProcessStarter& starter,
                           StartFailureReport* report = nullptr);

// Asks the resident instance to tell the desktop that a program of the chain could not start
// (the client has no window to show it in); a resident that is gone loses the notice.
void sendWarmNotice(const std::string& socketPath, platform::UserId expectedUser,
                    const StartFailure& failure);

// A notice for the resident instance serving `socketPath` to show on the desktop (a summary,
// a body and the picture file it shows, "" Kestrix's icon); whether one took it. Bounded like
// sendWarmNotice.
bool sendWarmDesktopNotice(const std::string& socketPath, platform::UserId expectedUser,
                           const std::string& summary, const std::string& body,
                           const std::string& picture = {});

} // namespace kestrix
