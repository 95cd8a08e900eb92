#include "orchestration/WarmClient.h"

#include "platform/WarmChannel.h"

namespace kestrix {

WarmRequest warmRequestFor(std::vector<std::string> arguments, std::string folder,
                           const std::function<const char*(const char*)>& variable) {
    WarmRequest request;
    request.arguments = std::move(arguments);
    request.folder = std::move(folder);
    for (const std::string_view name : kWarmVariables)
        if (const char* value = variable(std::string(name).c_str()))
            request.environment.emplace_back(name, value);
    return request;
}

WarmOutcome runWarmRequest(const WarmRequest& request, const std::string& socketPath,
                           platform::UserId expectedUser, ProcessStarter& starter) {
    const auto bytes =
        platform::exchangeWarmMessage(socketPath, encodeWarmRequest(request), expectedUser);
    const auto reply = bytes ? decodeWarmReply(*bytes) : std::nullopt;
    if (!reply)
        return WarmOutcome::Cold;
    switch (reply->kind) {
    case WarmReply::Kind::Run:
        runResolvedChain(reply->chain, starter);
        return WarmOutcome::Done;
    case WarmReply::Kind::Configure:
        return WarmOutcome::Configure;
    case WarmReply::Kind::Nothing:
        return WarmOutcome::Done;
    case WarmReply::Kind::Cold:
        break;
    }
    return WarmOutcome::Cold;
}

void sendWarmNotice(const std::string& socketPath, platform::UserId expectedUser,
                    const std::string& path, const std::string& why) {
    WarmRequest notice;
    notice.kind = WarmRequest::Kind::Notice;
    notice.arguments = {path, why};
    platform::exchangeWarmMessage(socketPath, encodeWarmRequest(notice), expectedUser);
}

} // namespace kestrix
