/*
 * Checks how settings text turns into a SettingsData and back. The load helper fills in the window
 * geometry, parses the text and passes it to loadSettings with a handle generator, which the tests
 * can then ask which tool handles are taken. Saving goes the other way, through saveSettings into
 * an IniFile whose text is compared or loaded again. One test splits loading in two, reading on
 * another thread and applying the window defaults afterwards, and expects what the direct load
 * gives.
 */
#include "core/Settings.h"
#include "../helpers/ToolRows.h"
#include "core/ToolList.h"
#include "handles/FuncClasses.h"

#include <future>
#include <gtest/gtest.h>
#include <set>

using namespace kestrix;

namespace {

struct Loaded {
    SettingsData data;
    THandleGenerator handles;
};

// A new generator has no handles taken. Loading registers the handles of the rows in it, so a test
// that counts handles or looks for one needs a generator of its own.
THandleGenerator mainFormGenerator() {
    return makeToolHandleGenerator();
}

// Loads `text` over a preset geometry. The generator is the caller's and is changed by the load,
// so a test can question it afterwards.
SettingsData load(const std::string& text, THandleGenerator& handles) {
    SettingsData data;
    // What stands in `data` before the load is the default for a missing window key. The four
    // numbers differ, so a value landing in the wrong field would show.
    data.width = 947;
    data.height = 338;
    data.left = 3;
    data.top = 4;
    loadSettings(IniFile::parse(text), handles, data);
    return data;
}

// A row with the fields a save has to encode. Fields left out here, such as RunBeforeTool, are
// saved as keys with an empty value.
ToolRow sampleRow(const std::string& name, const std::string& handle) {
    return toolRow({{ToolField::ToolName, name},
                    {ToolField::ToolPath, "/usr/bin/" + name},
                    {ToolField::ToolArguments, "\"%HEX_FILE_NAME\" %ROW"},
                    {ToolField::RunBeforeToolEnabled, "1"},
                    {ToolField::RunAfterToolEnabled, "0"},
                    {ToolField::AlternativeToolIconEnabled, "yes"}, // not "1": saved as 0
                    {ToolField::ToolExecutionTimeout, "-1"},
                    {ToolField::BeforeToolExecutionTimeout, "10000"},
                    {ToolField::ToolHandle, handle}});
}

} // namespace

// Empty text has no sections at all: the window keeps the four preset numbers, lists are empty,
// and the options take their built-in values.
TEST(Settings, MissingFileGivesEveryDefault) {
    THandleGenerator handles = mainFormGenerator();
    const SettingsData data = load("", handles);
    EXPECT_EQ(data.width, 947);
    EXPECT_EQ(data.height, 338);
    EXPECT_EQ(data.left, 3);
    EXPECT_EQ(data.top, 4);
    EXPECT_TRUE(data.tools.empty());
    EXPECT_TRUE(data.userMacros.empty());
    EXPECT_EQ(data.itemHeight, 0);
    EXPECT_TRUE(data.displayHighlighter);
    EXPECT_TRUE(data.displayNoContentString);
    EXPECT_TRUE(data.convertCRLFFromINI);
}

// Width and Left are stored, Height and Top are not, so 1200 and -20 stand beside the preset 338
// and 4: each key falls back by itself, not the section as a whole.
TEST(Settings, MissingKeysTakeTheirDefaults) {
    THandleGenerator handles = mainFormGenerator();
    const SettingsData data = load("[Window]\nWidth=1200\nLeft=-20\n"
                                   "[Tools]\nCount=3\n"
                                   "ToolName_0=Zero\nToolHandle_0=17\n"
                                   "ToolName_1=One\nToolHandle_1=18\n"
                                   "[UserMacros]\nCount=2\nMacro_0=%MINE\n",
                                   handles);
    EXPECT_EQ(data.width, 1200);
    EXPECT_EQ(data.height, 338);
    EXPECT_EQ(data.left, -20);
    EXPECT_EQ(data.top, 4);
    ASSERT_EQ(data.tools.size(), 3u);
    // Count is 3 but keys exist only for rows 0 and 1, so row 2 is made of defaults. The default
    // name and path carry the row's index, here 2.
    const ToolRow& third = data.tools[2];
    EXPECT_EQ(third[ToolField::ToolName], "Tool_2");
    EXPECT_EQ(third[ToolField::ToolPath], "UnspecifiedPathForTool_2");
    for (ToolField f : {ToolField::RunBeforeTool, ToolField::RunAfterTool,
                        ToolField::AlternativeToolIcon, ToolField::ToolArguments,
                        ToolField::RunBeforeToolArguments, ToolField::RunAfterToolArguments})
        EXPECT_EQ(third[f], "");
    // A missing flag means on, not off, so a row without these keys has all three switched on.
    for (ToolField f : {ToolField::RunBeforeToolEnabled, ToolField::RunAfterToolEnabled,
                        ToolField::AlternativeToolIconEnabled})
        EXPECT_EQ(third[f], "1");
    EXPECT_EQ(third[ToolField::ToolExecutionTimeout], "10000");
    EXPECT_EQ(third[ToolField::BeforeToolExecutionTimeout], "10000");
    // The row has no stored handle and gets a new one, which must lie in 1 to 5000 and differ from
    // the two the other rows brought along.
    const int newHandle = std::stoi(third[ToolField::ToolHandle]);
    EXPECT_TRUE(newHandle >= 1 && newHandle <= 5000 && newHandle != 17 && newHandle != 18);
    // Stored and newly made handles are both marked as taken, or a tool added later could be given
    // one of them.
    EXPECT_TRUE(handles.HandleExists(17) && handles.HandleExists(18) &&
                handles.HandleExists(static_cast<unsigned>(newHandle)));
    // Count asks for two macros and only Macro_0 is stored, so the second one takes its own key
    // name, Macro_1, as its text.
    EXPECT_EQ(data.userMacros, (std::vector<std::string>{"%MINE", "Macro_1"}));
}

// The texts are read as integers, with 0x and $ for hexadecimal: "0x10" gives 16, "$FF" gives 255,
// and "007" is plain 7. For a flag any number but 0 becomes "1", so "2" and "-1" are on. A text
// that is no number, such as "yes" or the empty one, takes the default, "1" for a flag and "10000"
// for a timeout. Negative timeouts are kept as they are.
TEST(Settings, FlagsAndTimeoutsGivenAsOddTexts) {
    const struct {
        const char* stored;
        const char* flag;
        const char* timeout;
    } cases[] = {
        {"yes", "1", "10000"}, {"2", "1", "2"},   {"0", "0", "0"},    {"abc", "1", "10000"},
        {"0x10", "1", "16"},   {"-1", "1", "-1"}, {"", "1", "10000"}, {"007", "1", "7"},
        {"-2", "1", "-2"},     {"0x0", "0", "0"}, {"1 ", "1", "1"},   {"$FF", "1", "255"},
    };
    for (const auto& c : cases) {
        THandleGenerator handles = mainFormGenerator();
        const std::string v = c.stored;
        // The same text goes into all three flags and both timeouts, so each case shows both
        // readings of it.
        const SettingsData data =
            load("[Tools]\nCount=1\nRunBeforeToolEnabled_0=" + v + "\nRunAfterToolEnabled_0=" + v +
                     "\nAlternativeToolIconEnabled_0=" + v + "\nToolExecutionTimeout_0=" + v +
                     "\nBeforeToolExecutionTimeout_0=" + v + "\n",
                 handles);
        ASSERT_EQ(data.tools.size(), 1u);
        const ToolRow& row = data.tools[0];
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(row[ToolField::RunBeforeToolEnabled], c.flag);
        EXPECT_EQ(row[ToolField::RunAfterToolEnabled], c.flag);
        EXPECT_EQ(row[ToolField::AlternativeToolIconEnabled], c.flag);
        EXPECT_EQ(row[ToolField::ToolExecutionTimeout], c.timeout);
        EXPECT_EQ(row[ToolField::BeforeToolExecutionTimeout], c.timeout);
    }
}

// Zero, negative and unreadable handles are replaced by new ones, while a positive handle stays in
// its row even if it is a duplicate or too large to be registered.
TEST(Settings, HandlesMissingZeroNegativeOrDuplicated) {
    THandleGenerator handles = mainFormGenerator();
    const SettingsData data = load("[Tools]\nCount=6\n"
                                   "ToolHandle_0=0\nToolHandle_1=-5\nToolHandle_2=abc\n"
                                   "ToolHandle_3=42\nToolHandle_4=42\nToolHandle_5=9999\n",
                                   handles);
    ASSERT_EQ(data.tools.size(), 6u);
    std::set<std::string> allocated;
    for (int i : {0, 1, 2}) {
        const int h = std::stoi(data.tools[i][ToolField::ToolHandle]);
        EXPECT_TRUE(h >= 1 && h <= 5000) << h;
        // 42 is stored by a later row, and still the handles made for rows 0 to 2 must not take
        // it.
        EXPECT_NE(h, 42);
        allocated.insert(data.tools[i][ToolField::ToolHandle]);
    }
    EXPECT_EQ(allocated.size(), 3u) << "new handles are unique";
    EXPECT_EQ(data.tools[3][ToolField::ToolHandle], "42");
    EXPECT_EQ(data.tools[4][ToolField::ToolHandle], "42") << "duplicate kept in the row";
    EXPECT_EQ(data.tools[5][ToolField::ToolHandle], "9999") << "out of range kept in the row";
    EXPECT_FALSE(handles.HandleExists(9999));
    // Three new handles and 42, which counts once although two rows have it; 9999 was not
    // registered.
    EXPECT_EQ(handles.HandleCount(), 4u);
}

// Reading in two steps: readStoredSettings needs no window values, so it can run before they are
// known, and loadSettings puts them in afterwards. The StoredSettings brings its own handle
// generator.
TEST(Settings, ReadAheadOnAThreadLoadsAsTheDirectLoad) {
    const std::string text = "[Window]\nLeft=70\n[UserMacros]\nCount=1\nMacro_0=%M\n"
                             "[Tools]\nCount=2\nToolName_0=a\nToolHandle_0=42\nToolName_1=b\n"
                             "[Options]\nDisplayHighlighter=0\n";
    // The lambda copies the text, so the thread shares no data with the test while it runs.
    std::future<StoredSettings> ahead =
        std::async(std::launch::async, [text] { return readStoredSettings(IniFile::parse(text)); });
    THandleGenerator direct = mainFormGenerator();
    const SettingsData expected = load(text, direct);

    // get() waits for the thread and hands over its result; the stored settings are not touched
    // before that.
    StoredSettings stored = ahead.get();
    SettingsData data;
    data.width = 947;
    data.height = 338;
    data.left = 3;
    data.top = 4;
    // Left is stored as 70 and replaces the 3 set above, while Width is not stored and stays 947.
    loadSettings(stored, data);
    EXPECT_EQ(data.width, 947) << "the window's values are the defaults given at the end";
    EXPECT_EQ(data.left, 70);
    EXPECT_FALSE(data.displayHighlighter);
    EXPECT_EQ(data.userMacros, expected.userMacros);
    ASSERT_EQ(data.tools.size(), 2u);
    EXPECT_EQ(data.tools[0][ToolField::ToolHandle], "42");
    EXPECT_EQ(data.tools[1][ToolField::ToolName], "b");
    // Row 1 has no ToolHandle key, so its handle was allocated while reading, from the generator
    // inside `stored`.
    const auto allocated =
        static_cast<THandleGenerator::THandle>(std::stoul(data.tools[1][ToolField::ToolHandle]));
    EXPECT_TRUE(stored.handles.HandleExists(42));
    EXPECT_TRUE(stored.handles.HandleExists(allocated)) << "the allocated handle is held";
    // Handle 42 and the one allocated for row 1.
    EXPECT_EQ(stored.handles.HandleCount(), 2u);
    EXPECT_EQ(stored.handles.GetMaxHandle(), direct.GetMaxHandle()) << "a tool handle generator";
}

// Count is a number from the file and cannot be trusted to size a list. At most 5000 rows are
// made, or as many as the section has keys if that is more.
TEST(Settings, CountBelowOneLoadsNoToolsAndHugeCountsAreCapped) {
    THandleGenerator handles = mainFormGenerator();
    EXPECT_TRUE(load("[Tools]\nCount=-1\nToolName_0=x\n", handles).tools.empty());
    EXPECT_TRUE(load("[Tools]\nCount=0\nToolName_0=x\n", handles).tools.empty());

    EXPECT_EQ(load("[Tools]\nCount=2147483647\n", handles).tools.size(), 5000u);
    // A stray high-numbered key does not lift the cap: rows stay proportional to the file.
    EXPECT_EQ(load("[Tools]\nCount=2000000000\nToolName_1999999999=x\n", handles).tools.size(),
              5000u);
    EXPECT_EQ(
        load("[UserMacros]\nCount=2000000000\nMacro_1999999999=x\n", handles).userMacros.size(),
        5000u);
    EXPECT_EQ(load("[Tools]\nCount=3\nToolName_0=a\nToolName_1=b\n", handles).tools.size(), 3u);
    // A file that really holds more rows loads them all.
    std::string big = "[Tools]\nCount=2147483647\n";
    // 6000 name keys and Count itself make 6001 keys, which is above 5000 and becomes the limit.
    // The last row, 6000, has no key and consists of defaults.
    for (int n = 0; n < 6000; ++n)
        big += "ToolName_" + std::to_string(n) + "=t\n";
    EXPECT_EQ(load(big, handles).tools.size(), 6001u) << "max(5000, the keys the section holds)";
}

// Only the sign of the stored number survives: 5 becomes 1, -9 becomes -1, and 0 or an unreadable
// text gives 0.
TEST(Settings, ItemHeightIsClamped) {
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, int>>{
             {"5", 1}, {"1", 1}, {"0", 0}, {"-1", -1}, {"-9", -1}, {"x", 0}}) {
        THandleGenerator handles = mainFormGenerator();
        EXPECT_EQ(load("[Options]\nItemHeight=" + stored + "\n", handles).itemHeight, expected);
    }
}

// Saving into an empty IniFile fixes the order of sections and keys, CRLF line ends and a blank
// line after each section. Booleans are written as 0 or 1, and a tool flag counts as on only if
// its text is exactly "1", so the sample's "yes" is saved as 0, although loading "yes" gives 1.
TEST(Settings, FirstSaveWritesSectionsInOrderWithEncodings) {
    SettingsData data;
    data.width = 1000;
    data.height = 400;
    data.left = -8;
    data.top = 30;
    data.tools = {sampleRow("a", "12")};
    data.userMacros = {"%MINE"};
    data.itemHeight = -1;
    data.displayHighlighter = false;
    IniFile ini;
    saveSettings(ini, data);
    // DisplayNoContentString is not among the keys written, even on a first save.
    EXPECT_EQ(ini.toText(), "[Window]\r\nWidth=1000\r\nHeight=400\r\nLeft=-8\r\nTop=30\r\n\r\n"
                            "[Tools]\r\nCount=1\r\n"
                            "ToolName_0=a\r\n"
                            "ToolPath_0=/usr/bin/a\r\n"
                            "RunBeforeTool_0=\r\n"
                            "RunAfterTool_0=\r\n"
                            "AlternativeToolIcon_0=\r\n"
                            "ToolArguments_0=\"%HEX_FILE_NAME\" %ROW\r\n"
                            "RunBeforeToolArguments_0=\r\n"
                            "RunAfterToolArguments_0=\r\n"
                            "RunBeforeToolEnabled_0=1\r\n"
                            "RunAfterToolEnabled_0=0\r\n"
                            "AlternativeToolIconEnabled_0=0\r\n"
                            "ToolExecutionTimeout_0=-1\r\n"
                            "BeforeToolExecutionTimeout_0=10000\r\n"
                            "ToolHandle_0=12\r\n\r\n"
                            "[UserMacros]\r\nCount=1\r\nMacro_0=%MINE\r\n\r\n"
                            "[Options]\r\nItemHeight=-1\r\nDisplayHighlighter=0\r\n"
                            "ConvertCRLFFromINI=1\r\n\r\n");
}

// Saving updates the keys it knows inside the given IniFile and leaves the others in place;
// comment lines are lost. It does not delete the keys of rows that are gone.
TEST(Settings, SaveKeepsForeignKeysAndRemovedRowsAndRoundTrips) {
    IniFile ini = IniFile::parse("; comment\n[Options]\nDisplayNoContentString=0\n"
                                 "[Tools]\nCount=3\nToolName_2=removed\nMine=kept\n");
    SettingsData data;
    data.tools = {sampleRow("a", "1"), sampleRow("b", "2")};
    data.userMacros = {"%X", " spaced "};
    saveSettings(ini, data);
    const std::string text = ini.toText();
    EXPECT_EQ(text.find("comment"), std::string::npos);
    // rfind with position 0 asks whether the text starts with this. [Options] keeps its place
    // ahead of the other sections, and the added keys follow the one already there.
    EXPECT_EQ(text.rfind("[Options]\r\nDisplayNoContentString=0\r\nItemHeight=0\r\n", 0), 0u);
    // Row 2 is still in the file, but Count is now 2, so the load below does not see it.
    EXPECT_NE(text.find("ToolName_2=removed"), std::string::npos);
    EXPECT_NE(text.find("Mine=kept"), std::string::npos);

    THandleGenerator handles = mainFormGenerator();
    const SettingsData back = load(text, handles);
    // The save does not write this option, so the 0 comes from the original text and has to
    // survive the save.
    EXPECT_FALSE(back.displayNoContentString);
    ASSERT_EQ(back.tools.size(), 2u);
    EXPECT_EQ(back.tools[1][ToolField::ToolName], "b");
    EXPECT_EQ(back.tools[1][ToolField::ToolArguments], "\"%HEX_FILE_NAME\" %ROW");
    EXPECT_EQ(back.tools[1][ToolField::AlternativeToolIconEnabled], "0");
    EXPECT_EQ(back.userMacros, (std::vector<std::string>{"%X", "spaced"}))
        << "values are trimmed when read back";
}

// A field added after the original ones is written only where it says something: a file
// written before it existed saves unchanged, a set value is kept, and a key already in the
// file is rewritten even with the default (a tool moved into that row must not inherit it).
TEST(Settings, AFieldAddedLaterIsWrittenOnlyWhenSet) {
    // `keyPresent` says whether the file already has the key, and `written` whether a save is
    // expected to write it.
    struct Case {
        ToolFieldInfo info;
        std::string value;
        bool keyPresent;
        bool written;
    };
    // The default of a text field is its default text followed by the row's index: "Later" gives
    // "Later3" for row 3, the row used in all the cases.
    const ToolFieldInfo text{
        ToolField::ToolArguments, "Later_", FieldKind::Text, "Later", nullptr, nullptr, nullptr,
        FieldWrite::WhenSet};
    ToolFieldInfo flag = text;
    flag.kind = FieldKind::Flag;
    ToolFieldInfo timeout = text;
    timeout.kind = FieldKind::Timeout;
    ToolFieldInfo always = text;
    always.written = FieldWrite::Always;
    ToolFieldInfo offFlag = flag; // a flag a missing key leaves off
    offFlag.missingFlag = false;
    // Without a key in the file, a value is written only if it differs from the default a load
    // would put there. An empty text differs from "Later3" and is written; for the flag that is
    // off by default an empty value means off, so it is not.
    const Case cases[] = {
        {text, "Later3", false, false}, {text, "", false, true},
        {text, "Later3", true, true},   {flag, "1", false, false},
        {flag, "0", false, true},       {timeout, "10000", false, false},
        {timeout, "-1", false, true},   {always, "Later3", false, true},
        {offFlag, "1", false, true},    {offFlag, "0", false, false},
        {offFlag, "", false, false},    {offFlag, "0", true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldKeyWritten(c.info, c.value, 3, c.keyPresent), c.written)
            << static_cast<int>(c.info.kind) << " " << c.value << " " << c.keyPresent;
}

// The output commands are texts kept as typed, and only a command the user set is written; so
// is the menu's "Recent" section.
TEST(Settings, OutputCommandsAreKeptAndWrittenOnlyWhenSet) {
    // The command contains quotes and percent signs, which must come back from the file unchanged.
    SettingsData data;
    data.openAtLineCommand = "code -g \"%FILE:%LINE:%COLUMN\"";
    IniFile ini;
    saveSettings(ini, data);
    const std::string text = ini.toText();
    EXPECT_NE(text.find("OpenAtLineCommand=code -g \"%FILE:%LINE:%COLUMN\"\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("TerminalCommand"), std::string::npos);
    THandleGenerator handles = mainFormGenerator();
    const SettingsData back = load(text, handles);
    EXPECT_EQ(back.openAtLineCommand, data.openAtLineCommand);
    // The key is missing from the file, and a missing command loads as an empty one.
    EXPECT_EQ(back.terminalCommand, "");
    EXPECT_EQ(text.find("RecentTools"), std::string::npos) << "off, as files before it have it";

    // The second save goes into the same IniFile, which has no RecentTools key yet; the key
    // appears once the value is true.
    data.recentTools = true;
    saveSettings(ini, data);
    EXPECT_NE(ini.toText().find("RecentTools=1\r\n"), std::string::npos);
    EXPECT_TRUE(load(ini.toText(), handles).recentTools);
}
