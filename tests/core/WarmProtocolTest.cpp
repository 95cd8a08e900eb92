/*
 * Checks the messages exchanged between client and resident program by encoding requests and
 * replies and decoding them again. A decoder returns an empty optional for whatever is not exactly
 * one whole message of its own kind.
 */
#include "core/WarmProtocol.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(WarmProtocol, RequestsAndRepliesComeBackAsSent) {
    WarmRequest request;
    // Empty arguments, blanks, backslashes and quotes must all survive, since each argument keeps
    // its place and its exact text.
    request.arguments = {"/usr/bin/kestrix-client", "C:\\a b\\x.hex", "", "\"q\"", "Dummy"};
    request.folder = "/home/u/work";
    request.environment = {{"DISPLAY", ":0"}, {"WINEPREFIX", "/home/u/.wine"}, {"OS", ""}};
    request.pick = {false, "&Flash"};
    EXPECT_EQ(decodeWarmRequest(encodeWarmRequest(request)), request);
    // A variable set to nothing gives an empty text, an absent one nullptr; the two must not be
    // mixed up.
    EXPECT_EQ(std::string(decodeWarmRequest(encodeWarmRequest(request))->variable("OS")), "");
    EXPECT_EQ(decodeWarmRequest(encodeWarmRequest(request))->variable("PATH"), nullptr);

    WarmReply reply{WarmReply::Kind::Run,
                    {{"/bin/make", {"-C", "x y"}, "", true, 5000},
                     {"/opt/flash", {}, "the arguments are longer than 131072 bytes", true, -1},
                     {"", {}, "", false, 0},
                     "&Flash"},
                    "terminal",
                    {"code -g \"%FILE:%LINE\"", "xterm -hold -e"},
                    {{"(?P<file>\\S+) line (?P<line>\\d+)"}, "/w/p.mcp", ""}};
    reply.chain.picture = "/home/u/.cache/kestrix/IconCache/Tool_3_32x32.bmp";
    EXPECT_EQ(decodeWarmReply(encodeWarmReply(reply)), reply);
    WarmRequest notice;
    notice.kind = WarmRequest::Kind::DesktopNotice;
    notice.arguments = {"Flash finished in 12 s", "body", reply.chain.picture};
    EXPECT_EQ(decodeWarmRequest(encodeWarmRequest(notice)), notice);
    // These kinds are sent with all other parts empty, which has to decode as well.
    for (const auto kind : {WarmReply::Kind::Cold, WarmReply::Kind::Configure,
                            WarmReply::Kind::Nothing, WarmReply::Kind::Shown})
        EXPECT_EQ(decodeWarmReply(encodeWarmReply({kind, {}, {}, {}, {}}))->kind, kind);
}

// Whatever arrives: a truncated, padded, lying or foreign message decodes as nothing.
TEST(WarmProtocol, DamagedMessagesDecodeAsNothing) {
    WarmRequest request;
    request.arguments = {"k", "a.hex"};
    request.environment = {{"DISPLAY", ":0"}};
    const std::string good = encodeWarmRequest(request);
    // Each shorter beginning of a good message is tried, including the empty one.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(decodeWarmRequest(good.substr(0, length))) << length;
    // Bytes left over after the last field make the message invalid.
    EXPECT_FALSE(decodeWarmRequest(good + "x"));
    EXPECT_FALSE(decodeWarmReply(good)) << "a request is no reply";
    std::string lying = good;
    // The count now claims at least 255 arguments where two follow. The index 9 depends on the
    // layout in front of it and has to move with it.
    lying[9] = '\xff'; // the argument count
    EXPECT_FALSE(decodeWarmRequest(lying));
    // The length 4 is given because the literal contains zero bytes, at which the string would
    // otherwise end.
    EXPECT_FALSE(decodeWarmReply(std::string("KXRP3") + std::string("\x09\0\0\0", 4)))
        << "no such kind";
    EXPECT_FALSE(decodeWarmReply(std::string("KXRP2") + std::string("\x02\0\0\0", 4)))
        << "another version's reply";
    EXPECT_FALSE(decodeWarmRequest(std::string(kMaxWarmMessageBytes + 1, 'K')));
}
