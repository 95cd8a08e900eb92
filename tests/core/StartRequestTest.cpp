/*
 * Checks how the program's command line is understood. startRequestOf decides from the arguments
 * what kind of start is asked for, and hostValuesOf and toolPickOf then take the values and the
 * chosen tool out of the same arguments. hostValuesFromItems accepts the values by name as well
 * and puts them in the positions they have without names. The choice of the Qt platform and the
 * search for the word at a row and column are checked here too.
 */
#include "core/StartRequest.h"

#include <gtest/gtest.h>

using namespace kestrix;

// Host values come in the same place as options, so a value may look like one. An argument counts
// as an option only in the exact form and with the company it allows; anything else opens the
// popup with the arguments as values.
TEST(StartRequestTest, OnlyALoneOptionIsAnOption) {
    // The program's name, ten host values by position, many of them empty, and one user value,
    // "Dummy".
    const std::vector<std::string> dummy{"k",   "a.hex", "",  "",  "",   "",
                                         "PIC", "",      "1", "2", " w", "Dummy"};
    // --help, --version and --resident have to stand alone, while --configure and --again may be
    // followed by host values. --tool needs a name after it, and --notify needs two texts, of
    // which the second may be empty.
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
        {{"k", "--notify", "Flash finished in 12 s", ""}, StartRequest::Notify},
        {{"k", "--notify", "Flash finished in 12 s", "", "/c/IconCache/Tool_3_32x32.bmp"},
         StartRequest::Notify}, // with the tool's picture
        {{"k", "--notify", "x"}, StartRequest::Popup},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(startRequestOf(arguments), expected) << arguments.size();
    // The program's name and the option are dropped. For a popup there is no option, so only the
    // name goes and 11 of the 12 arguments remain.
    EXPECT_EQ(hostValuesOf({"k", "--configure", "a.hex", "Dummy"}, StartRequest::Configure),
              (std::vector<std::string>{"a.hex", "Dummy"}));
    EXPECT_EQ(hostValuesOf(dummy, StartRequest::Popup).size(), dummy.size() - 1);
    EXPECT_TRUE(hostValuesOf({"k", "--resident"}, StartRequest::Resident).empty());
    // Without a menu: the pick, and the values after it.
    EXPECT_EQ(toolPickOf({"k", "--again", "a.hex"}), (ToolPick{true, ""}));
    // The tool's name is kept as given, with its ampersand.
    EXPECT_EQ(toolPickOf({"k", "--tool", "&Flash", "a.hex"}), (ToolPick{false, "&Flash"}));
    EXPECT_FALSE(toolPickOf(dummy).any());
    EXPECT_EQ(hostValuesOf({"k", "--again", "a.hex", "Dummy"}, StartRequest::Again),
              (std::vector<std::string>{"a.hex", "Dummy"}));
    // The name after --tool belongs to the option and is dropped with it.
    EXPECT_EQ(hostValuesOf({"k", "--tool", "Flash", "a.hex"}, StartRequest::Tool),
              (std::vector<std::string>{"a.hex"}));
    const std::string usage = usageText("kestrix");
    // The usage text numbers the values from 1, so the word is 10 there and index 9 in the list of
    // values.
    EXPECT_NE(usage.find("  10     %WORD_AT_CURSOR\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--configure"), std::string::npos);
    EXPECT_NE(usage.find("--again"), std::string::npos);
    EXPECT_NE(usage.find("--tool NAME"), std::string::npos);
}

// "xcb" is the answer only if DISPLAY has a value and QT_QPA_PLATFORM is unset or empty. An empty
// answer leaves the platform to Qt.
TEST(StartRequestTest, X11IsChosenWhereverAnXDisplayIsThereAndTheUserChoseNothing) {
    // nullptr is a variable that is not set, "" one that is set but empty; for DISPLAY and for the
    // user's choice both mean none.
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
        // Takes the place of the process environment, so the test depends neither on the session
        // it runs in nor on variables set elsewhere.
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

// Values by name fill the positions the IDE's values fill; mixed with values by position, or
// broken, they give why; by position the items are the values as they are.
TEST(StartRequestTest, ValuesByNameFillTheSamePositions) {
    // Builds the expected list: `set` holds pairs of index and value for the ten host positions,
    // the rest stay empty, and the user's values follow from index 10.
    const auto byName = [](std::vector<std::string> set, std::vector<std::string> user = {}) {
        std::vector<std::string> values(10);
        for (std::size_t i = 0; i + 1 < set.size(); i += 2)
            values[static_cast<std::size_t>(std::stoi(set[i]))] = set[i + 1];
        values.insert(values.end(), user.begin(), user.end());
        return values;
    };
    // By name, the row goes to index 7 and the column to index 8. With --from-zero both are raised
    // by one, so row 0 and column 4 become "1" and "5". After "--" everything is a user value,
    // even "--row".
    const struct {
        std::vector<std::string> items;
        std::vector<std::string> values;
        bool wordFromFile;
        const char* error;
    } cases[] = {
        {{"a.hex", "u.c"}, {"a.hex", "u.c"}, false, ""},
        {{"--unit-file", "/w/main c.c", "--row", "12", "--column", "5"},
         byName({"1", "/w/main c.c", "7", "12", "8", "5"}),
         false,
         ""},
        {{"--word", "delay_ms", "--chip-name", "PIC16F877A", "--", "x", "--row"},
         byName({"9", "delay_ms", "5", "PIC16F877A"}, {"x", "--row"}),
         false,
         ""},
        {{"--from-zero", "--row", "0", "--column", "4", "--word-from-file"},
         byName({"7", "1", "8", "5"}),
         true,
         ""},
        {{"--row", "1", "main.c"},
         {},
         false,
         "\"main.c\" is a value by position among values by name"},
        {{"--row", "1", "--line", "2"}, {}, false, "unknown option --line"},
        {{"--row", "1", "--row", "2"}, {}, false, "--row is given twice"},
        {{"--unit-file"}, {}, false, "--unit-file needs a value"},
    };
    for (const auto& c : cases) {
        const HostValues got = hostValuesFromItems(c.items);
        // front() needs at least one item, so a case with an empty list cannot be added here.
        SCOPED_TRACE(c.items.front());
        // The expected text only has to be the start of the message, which may go on after it.
        EXPECT_EQ(got.error.substr(0, std::string(c.error).size()), c.error);
        if (*c.error == 0) {
            EXPECT_EQ(got.values, c.values);
            EXPECT_EQ(got.wordFromFile, c.wordFromFile);
        }
    }

    // Rows and columns count from 1, and a tab is one column. In row 2 delay_ms fills columns 6 to
    // 13; column 14, just behind it, still finds it, as column 5 finds "void". Column 7 of row 1
    // follows a semicolon and gives nothing, like positions outside the text.
    const std::string source = "int x;\r\nvoid delay_ms(int ms) {\n\tPORTB = 1;\n";
    const struct {
        int row, column;
        const char* word;
    } words[] = {{2, 6, "delay_ms"}, {2, 13, "delay_ms"}, {2, 14, "delay_ms"},
                 {3, 2, "PORTB"},    {1, 7, ""},          {2, 5, "void"},
                 {9, 1, ""},         {2, 99, ""},         {0, 1, ""}};
    for (const auto& w : words)
        EXPECT_EQ(wordAt(source, w.row, w.column), w.word) << w.row << ":" << w.column;
}
