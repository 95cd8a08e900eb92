#include "CommandLine.h"
#include "MacroTable.h"

#include <gtest/gtest.h>

using namespace kestrix;
using Items = std::vector<std::string>;

TEST(CommandLine, SplitsOnBlanksOutsideQuotesAndKeepsEmptyItems) {
    const struct {
        const char* text;
        Items expected;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y", {"xa by"}},
        {"\"\" b", {"", "b"}},
        {"a \"\" \"\" d", {"a", "", "", "d"}},
        {"\" \"", {" "}},
        {"\"unclosed run", {"unclosed run"}},
        {"a\r\nb", {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCommandLine(c.text), c.expected) << c.text;
}

TEST(CommandLine, AllMacrosArgumentStringGivesElevenItems) {
    EXPECT_EQ(kAllMacrosAsArguments.size(), 154u);
    const Items items = splitCommandLine(kAllMacrosAsArguments);
    ASSERT_EQ(items.size(), 11u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(items[i], kBuiltinMacros[i]);
    EXPECT_EQ(items[9], " %WORD_AT_CURSOR");
    EXPECT_EQ(items[10], "Dummy");
}

TEST(ReplaceMacros, AppliesEntriesInOrderOnTheChangedText) {
    MacroTable table;
    table.setUserMacros({"%ROWS", "%MINE", ""});
    table.rebuildAllMacros();
    const auto& macros = table.allMacros();
    Items args = {"/opt/kestrix", "a.hex", "b.c", "p.prj", "%ROW in asm", "l.lst", "PIC",
                  "8000000",      "12",    "3",   " word", "Dummy",       "mine"};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\"%HEX_FILE_NAME\" %UNIT_FILE_NAME", "\"a.hex\" b.c"},
        {"%ROW:%COLUMN %row", "12:3 %row"},
        {"%ROWS", "12S"},
        {"%ASM_FILE_NAME", "12 in asm"},
        {"%CLOCK%CLOCK", "80000008000000"},
        {"%WORD_AT_CURSOR|%MINE", " word|mine"},
        {"no macros", "no macros"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceMacros(c.text, macros, args), c.expected) << c.text;

    // A value holding its own macro's name is not searched again in the same step.
    EXPECT_EQ(replaceMacros("%CHIP_NAME", macros, {"k", "", "", "", "", "", "x%CHIP_NAMEx"}),
              "x%CHIP_NAMEx");
}

TEST(ReplaceMacros, MacrosBeyondTheArgumentsStay) {
    MacroTable table;
    EXPECT_EQ(replaceMacros("%HEX_FILE_NAME %UNIT_FILE_NAME", table.allMacros(), {"k", "a.hex"}),
              "a.hex %UNIT_FILE_NAME");
    EXPECT_EQ(replaceMacros("%HEX_FILE_NAME", table.allMacros(), {"k"}), "%HEX_FILE_NAME");
    EXPECT_EQ(replaceMacros("%HEX_FILE_NAME", table.allMacros(), {}), "%HEX_FILE_NAME");
    EXPECT_EQ(replaceMacros("[%HEX_FILE_NAME]", table.allMacros(), {"k", ""}), "[]")
        << "an empty value keeps its position";
}
