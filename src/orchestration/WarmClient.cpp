/*
 * Asks a resident instance for the menu over its socket and acts on the reply: it runs the chosen
 * chain in this process, or tells the caller what to start instead. askWarm does the waiting in
 * two stages, a short one for a sign of life and an open one for the user. The two notice
 * functions send a single message and wait a bounded time.
 */
#include "orchestration/WarmClient.h"

#include "core/OutputRun.h"
#include "orchestration/ToolLauncher.h"
#include "platform/Wine.h"

#include "platform/WarmChannel.h"

namespace kestrix {

WarmRequest warmRequestFor(std::vector<std::string> arguments, std::string folder,
                           const std::function<const char*(const char*)>& variable) {
    WarmRequest request;
    request.arguments = std::move(arguments);
    request.folder = std::move(folder);
    // An unset variable is left out, while one set to an empty value is sent. The name is copied
    // into a string because a string_view need not end in a null character.
    for (const std::string_view name : kWarmVariables)
        if (const char* value = variable(std::string(name).c_str()))
            request.environment.emplace_back(name, value);
    return request;
}

std::optional<WarmReply> askWarm(const WarmRequest& request, const std::string& socketPath,
                                 platform::UserId expectedUser, int shownWaitMs) {
    const platform::Descriptor connection = platform::connectWarm(socketPath, expectedUser);
    if (!connection.valid() ||
        !platform::writeWarmMessage(connection.get(), encodeWarmRequest(request)))
        return std::nullopt;
    // The first reply may already be the final one, when the choice was made before the instance
    // could say the menu is open.
    const auto first = platform::readWarmMessage(connection.get(), shownWaitMs);
    auto reply = first ? decodeWarmReply(*first) : std::nullopt;
    if (reply && reply->kind == WarmReply::Kind::Shown) {
        // The menu is known to be open now, so the wait has no limit; an instance that dies ends
        // it without an answer.
        const auto answer = platform::readWarmMessage(connection.get(), -1);
        reply = answer ? decodeWarmReply(*answer) : std::nullopt;
    }
    if (reply && reply->kind == WarmReply::Kind::Shown)
        return std::nullopt; // said twice: not an instance of this version
    return reply;
}

WarmOutcome runWarmRequest(const WarmRequest& request, const std::string& socketPath,
                           platform::UserId expectedUser, ProcessStarter& starter,
                           StartFailureReport* report) {
    const auto reply = askWarm(request, socketPath, expectedUser);
    // Cold is returned only when no step has been run, so a caller that then starts cold cannot
    // run the tool twice.
    if (!reply)
        return WarmOutcome::Cold;
    switch (reply->kind) {
    case WarmReply::Kind::Run: {
        // A tool whose output a window shows runs as a cold run's does: through kestrix-run.
        if (!handToOutputRunner(reply->chain, toolOutputOf(reply->output),
                                platform::readProcessWineContext(), reply->commands,
                                reply->problems, findTerminal, startOutputRunner, report))
            runResolvedChain(reply->chain, starter, report);
        // Done even when a step failed to start: that goes to report.
        return WarmOutcome::Done;
    }
    case WarmReply::Kind::Configure:
        return WarmOutcome::Configure;
    case WarmReply::Kind::Nothing:
        return WarmOutcome::Done;
    case WarmReply::Kind::Cold:
    // askWarm never hands back Shown, so this case only completes the switch.
    case WarmReply::Kind::Shown:
        break;
    }
    return WarmOutcome::Cold;
}

void sendWarmNotice(const std::string& socketPath, platform::UserId expectedUser,
                    const StartFailure& failure) {
    WarmRequest notice;
    notice.kind = WarmRequest::Kind::Notice;
    // The receiver reads these by position and shows nothing unless there are exactly three.
    notice.arguments = {failure.tool, failure.path, failure.why};
    // Bounded: a stopped instance loses the notice rather than hold up the client's end.
    platform::exchangeWarmMessage(socketPath, encodeWarmRequest(notice), expectedUser,
                                  kWarmShownWaitMs);
}

bool sendWarmDesktopNotice(const std::string& socketPath, platform::UserId expectedUser,
                           const std::string& summary, const std::string& body,
                           const std::string& picture) {
    WarmRequest notice;
    notice.kind = WarmRequest::Kind::DesktopNotice;
    // An empty picture is still sent, which keeps the count at three.
    notice.arguments = {summary, body, picture};
    const auto answer = platform::exchangeWarmMessage(socketPath, encodeWarmRequest(notice),
                                                      expectedUser, kWarmShownWaitMs);
    const auto reply = answer ? decodeWarmReply(*answer) : std::nullopt;
    // Nothing is the reply to a notice that was received; silence, an unreadable reply or another
    // kind counts as not taken.
    return reply && reply->kind == WarmReply::Kind::Nothing;
}

} // namespace kestrix
