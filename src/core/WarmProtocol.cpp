#include "core/WarmProtocol.h"

#include "core/WireFormat.h"

#include <cstdint>

namespace kestrix {

namespace {

// A client and an instance of different versions do not understand each other: the client
// then starts cold.
constexpr std::string_view kRequestMagic = "KXRQ6";
constexpr std::string_view kReplyMagic = "KXRP7";

} // namespace

// The pointer belongs to a string in `environment` and holds only while that list is unchanged. A
// variable carried with an empty value gives "", not null.
const char* WarmRequest::variable(std::string_view name) const {
    for (const auto& [key, value] : environment)
        if (key == name)
            return value.c_str();
    return nullptr;
}

std::string encodeWarmRequest(const WarmRequest& request) {
    WireWriter out(kRequestMagic);
    out.number(static_cast<std::uint32_t>(request.kind));
    out.texts(request.arguments);
    out.text(request.folder);
    out.number(static_cast<std::uint32_t>(request.environment.size()));
    for (const auto& [name, value] : request.environment) {
        out.text(name);
        out.text(value);
    }
    out.number(request.pick.again ? 1 : 0);
    out.text(request.pick.name);
    return out.take();
}

std::optional<WarmRequest> decodeWarmRequest(std::string_view bytes) {
    WireReader in(bytes, kRequestMagic, kMaxWarmMessageBytes);
    WarmRequest request;
    const std::uint32_t kind = in.number();
    request.kind = static_cast<WarmRequest::Kind>(kind);
    request.arguments = in.texts();
    request.folder = in.text();
    const std::uint32_t count = in.number();
    if (kind > static_cast<std::uint32_t>(WarmRequest::Kind::DesktopNotice) ||
        count > std::size(kWarmVariables))
        return std::nullopt;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::string name = in.text();
        std::string value = in.text();
        request.environment.emplace_back(std::move(name), std::move(value));
    }
    const std::uint32_t again = in.number();
    if (again > 1)
        return std::nullopt;
    request.pick = {again == 1, in.text()};
    if (!in.finished())
        return std::nullopt;
    return request;
}

std::string encodeWarmReply(const WarmReply& reply) {
    WireWriter out(kReplyMagic);
    out.number(static_cast<std::uint32_t>(reply.kind));
    // Run alone carries more than its kind. A Cold reply is the five magic bytes and one number, 9
    // bytes in all.
    if (reply.kind == WarmReply::Kind::Run) {
        writeChain(out, reply.chain);
        out.text(reply.output);
        out.text(reply.commands.openAtLine);
        out.text(reply.commands.terminal);
        writeProblemSources(out, reply.problems);
    }
    return out.take();
}

std::optional<WarmReply> decodeWarmReply(std::string_view bytes) {
    WireReader in(bytes, kReplyMagic, kMaxWarmMessageBytes);
    WarmReply reply;
    const std::uint32_t kind = in.number();
    // Shown is the last enumerator; a kind added after it must move this bound.
    if (kind > static_cast<std::uint32_t>(WarmReply::Kind::Shown))
        return std::nullopt;
    reply.kind = static_cast<WarmReply::Kind>(kind);
    if (reply.kind == WarmReply::Kind::Run) {
        reply.chain = readChain(in);
        reply.output = in.text();
        reply.commands.openAtLine = in.text();
        reply.commands.terminal = in.text();
        reply.problems = readProblemSources(in);
    }
    if (!in.finished())
        return std::nullopt;
    return reply;
}

} // namespace kestrix
