#include "core/StartRequest.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(StartRequestTest, OnlyALoneOptionIsAnOption) {
    const std::vector<std::string> dummy{"k",   "a.hex", "",  "",  "",   "",
                                         "PIC", "",      "1", "2", " w", "Dummy"};
    const std::pair<std::vector<std::string>, StartRequest> cases[] = {
        {{"k"}, StartRequest::Popup},
        {{"k", "--help"}, StartRequest::Help},
        {{"k", "--version"}, StartRequest::Version},
        {{"k", "--configure"}, StartRequest::Configure},
        {{"k", "--configure", "a.hex", "Dummy"}, StartRequest::Configure}, // the client's
        {{"k", "--resident"}, StartRequest::Resident},
        {{"k", "--resident", "Dummy"}, StartRequest::Popup},
        {{"k", "--help", "Dummy"}, StartRequest::Popup}, // a value that happens to read so
        {{"k", "-help"}, StartRequest::Popup},
        {{"k", "--HELP"}, StartRequest::Popup},
        {dummy, StartRequest::Popup},
        {{"k", "--again"}, StartRequest::Again},
        {{"k", "--again", "a.hex", "Dummy"}, StartRequest::Again},
        {{"k", "--tool", "Flash", "a.hex"}, StartRequest::Tool},
        {{"k", "--tool"}, StartRequest::Popup}, // no name: a value
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(startRequestOf(arguments), expected) << arguments.size();
    EXPECT_EQ(hostValuesOf({"k", "--configure", "a.hex", "Dummy"}, StartRequest::Configure),
              (std::vector<std::string>{"a.hex", "Dummy"}));
    EXPECT_EQ(hostValuesOf(dummy, StartRequest::Popup).size(), dummy.size() - 1);
    EXPECT_TRUE(hostValuesOf({"k", "--resident"}, StartRequest::Resident).empty());
    // Without a menu: the pick, and the values after it.
    EXPECT_EQ(toolPickOf({"k", "--again", "a.hex"}), (ToolPick{true, ""}));
    EXPECT_EQ(toolPickOf({"k", "--tool", "&Flash", "a.hex"}), (ToolPick{false, "&Flash"}));
    EXPECT_FALSE(toolPickOf(dummy).any());
    EXPECT_EQ(hostValuesOf({"k", "--again", "a.hex", "Dummy"}, StartRequest::Again),
              (std::vector<std::string>{"a.hex", "Dummy"}));
    EXPECT_EQ(hostValuesOf({"k", "--tool", "Flash", "a.hex"}, StartRequest::Tool),
              (std::vector<std::string>{"a.hex"}));
    const std::string usage = usageText("kestrix");
    EXPECT_NE(usage.find("  10     %WORD_AT_CURSOR\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--configure"), std::string::npos);
    EXPECT_NE(usage.find("--again"), std::string::npos);
    EXPECT_NE(usage.find("--tool NAME"), std::string::npos);
}

TEST(StartRequestTest, X11IsChosenWhereverAnXDisplayIsThereAndTheUserChoseNothing) {
    struct Case {
        const char* display;
        const char* wayland;
        const char* chosen;
        const char* expected;
    };
    const Case cases[] = {
        {":0", nullptr, nullptr, "xcb"},     // X11 session
        {":0", "wayland-0", nullptr, "xcb"}, // Wayland session with Xwayland
        {":0", "wayland-0", "", "xcb"},      // an empty choice is none
        {nullptr, "wayland-0", nullptr, ""}, // only Wayland: Qt's own choice
        {":0", "wayland-0", "wayland", ""},  // the user's choice stands
        {":0", nullptr, "offscreen", ""},    {"", "wayland-0", nullptr, ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        const auto variable = [&](const char* name) -> const char* {
            const std::string n = name;
            return n == "DISPLAY"           ? c.display
                   : n == "WAYLAND_DISPLAY" ? c.wayland
                   : n == "QT_QPA_PLATFORM" ? c.chosen
                                            : nullptr;
        };
        EXPECT_EQ(qtPlatformFor(variable), c.expected)
            << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.chosen ? c.chosen : "-");
    }
}
