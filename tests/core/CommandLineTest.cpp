/*
 * Pins how the host's argument string is split into items and how those items fill in macros. The
 * link is by position: entry 0 of an argument list is the program itself, and entry n + 1 is the
 * value of macro n in the table. The split, the replacement and the debug table rows all depend on
 * that offset, so a lost empty item or a reordered macro would shift every later value. User
 * macros follow the ten built-in ones, and their list also has a plain text form for transfer,
 * tested here as a round trip.
 */
#include "core/CommandLine.h"
#include "core/MacroTable.h"

#include <gtest/gtest.h>

using namespace kestrix;
using Items = std::vector<std::string>;

// Quotes only switch blank splitting off and on; they do not end an item, so x"a b"y joins into
// "xa by". A quoted empty pair still yields an item, because dropping it would move the following
// values to the wrong macros. A quote left open runs to the end of the text.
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
    // The length is pinned as well as the items, since an extra blank between two items would
    // leave the split result unchanged.
    EXPECT_EQ(kAllMacrosAsArguments.size(), 154u);
    const Items items = splitCommandLine(kAllMacrosAsArguments);
    ASSERT_EQ(items.size(), 11u);
    // The first nine items equal their macros exactly. The tenth carries a leading blank from
    // inside its quotes, so it is compared on its own.
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(items[i], kBuiltinMacros[i]);
    EXPECT_EQ(items[9], " %WORD_AT_CURSOR");
    EXPECT_EQ(items[10], "Dummy");
}

// Macros are applied one after another in table order, each on the text the previous step left.
// "%ROWS" therefore becomes "12S": the built-in %ROW comes first and consumes the prefix, so the
// user macro %ROWS finds nothing. For the same reason the value "%ROW in asm" of %ASM_FILE_NAME
// ends as "12 in asm". Matching is case-sensitive, which leaves "%row" alone.
TEST(ReplaceMacros, AppliesEntriesInOrderOnTheChangedText) {
    MacroTable table;
    table.setUserMacros({"%ROWS", "%MINE", ""});
    table.rebuildAllMacros();
    const auto& macros = table.allMacros();
    // Entries 1 to 10 belong to the built-in macros, so %ROW takes entry 8, "12". The user macros
    // start at entry 11: "Dummy" would go to %ROWS and "mine" goes to %MINE.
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

// A part after a macro's name gives that part of its value, Unix and Windows paths alike.
TEST(ReplaceMacros, PathPartsGiveThePartOfTheValue) {
    // A fresh table already lists the built-in macros, so no rebuild is needed before they are
    // used.
    MacroTable table;
    // The stem loses only the last extension, so a.tar.gz gives "a.tar" and "gz", and a leading
    // dot starts no extension. A path without a directory gives ".", while a root keeps its
    // separator. Part names are case-sensitive; an unknown or empty part stays behind as plain
    // text after the full value.
    const struct {
        const char* value;
        const char* text;
        const char* expected;
    } cases[] = {
        {"/w/blink.hex", "%HEX_FILE_NAME:dir|%HEX_FILE_NAME:name", "/w|blink.hex"},
        {"/w/blink.hex", "%HEX_FILE_NAME:stem.bin", "blink.bin"},
        {"/w/blink.hex", "%HEX_FILE_NAME:ext %HEX_FILE_NAME", "hex /w/blink.hex"},
        {"/w/a.tar.gz", "%HEX_FILE_NAME:stem %HEX_FILE_NAME:ext", "a.tar gz"},
        {"/w/.config", "%HEX_FILE_NAME:stem [%HEX_FILE_NAME:ext]", ".config []"},
        {"blink.hex", "%HEX_FILE_NAME:dir/x", "./x"},
        {"/blink.hex", "%HEX_FILE_NAME:dir", "/"},
        {"C:\\w\\Blink.HEX", "%HEX_FILE_NAME:dir %HEX_FILE_NAME:stem", "C:\\w Blink"},
        {"C:\\b.hex", "%HEX_FILE_NAME:dir", "C:\\"},
        {"/w/blink.hex", "%HEX_FILE_NAME:Stem %HEX_FILE_NAME:", "/w/blink.hex:Stem /w/blink.hex:"},
        {"", "[%HEX_FILE_NAME:name]", "[]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceMacros(c.text, table.allMacros(), {"k", c.value}), c.expected) << c.text;
    EXPECT_EQ(replaceMacros("%UNIT_FILE_NAME:stem", table.allMacros(), {"k", "a.hex"}),
              "%UNIT_FILE_NAME:stem")
        << "a macro without a value stays, with its part";
}

TEST(ReplaceMacros, MacrosBeyondTheArgumentsStay) {
    MacroTable table;
    // Two entries cover only the first macro. The second has no value at its position and remains
    // as text, unlike a macro whose value is present but empty, which is replaced by nothing.
    EXPECT_EQ(replaceMacros("%HEX_FILE_NAME %UNIT_FILE_NAME", table.allMacros(), {"k", "a.hex"}),
              "a.hex %UNIT_FILE_NAME");
    EXPECT_EQ(replaceMacros("%HEX_FILE_NAME", table.allMacros(), {"k"}), "%HEX_FILE_NAME");
    EXPECT_EQ(replaceMacros("%HEX_FILE_NAME", table.allMacros(), {}), "%HEX_FILE_NAME");
    EXPECT_EQ(replaceMacros("[%HEX_FILE_NAME]", table.allMacros(), {"k", ""}), "[]")
        << "an empty value keeps its position";
}

TEST(UserMacroTransfer, RoundTripsAndSplitsAtAnyLineBreak) {
    EXPECT_EQ(toTransferText({}), "");
    // Each macro is followed by its own CRLF, including the last, and blanks around a name are
    // kept.
    EXPECT_EQ(toTransferText({" %A ", "%ROW"}), " %A \r\n%ROW\r\n");
    EXPECT_EQ(fromTransferText(""), Items{});
    EXPECT_EQ(fromTransferText(" %A \r\n%ROW\r\n"), (Items{" %A ", "%ROW"}));
    // CRLF counts as one break, so the two in a row enclose one empty item. The last item counts
    // even without a closing break, and a closing break adds no empty item.
    EXPECT_EQ(fromTransferText("a\nb\rc\r\n\r\nd"), (Items{"a", "b", "c", "", "d"}));
}

TEST(DebugArguments, RowsTextsAndMissingValues) {
    MacroTable table;
    // The table is captured by reference and asked for its macros on each call, so later checks
    // see the user macros set further down.
    const auto cell = [&](int r, int c, const Items& args, bool noContent = true) {
        return argumentCellText(r, c, table.allMacros(), args, noContent);
    };
    // Started without arguments: eleven rows, every value missing.
    const Items none = {"/opt/kestrix"};
    // Row 0 shows the program and has no macro; ten macros follow, which makes eleven rows. The
    // argument count passed here leaves the program out.
    EXPECT_EQ(argumentRowCount(0, table.allMacros().size()), 11);
    EXPECT_EQ(cell(0, 0, none), "0");
    EXPECT_EQ(cell(0, 1, none), "");
    EXPECT_EQ(cell(0, 2, none), "/opt/kestrix");
    EXPECT_EQ(cell(10, 0, none), "10 (built-in)");
    EXPECT_EQ(cell(10, 1, none), "%WORD_AT_CURSOR");
    EXPECT_EQ(cell(10, 2, none), "NoContent");
    // The last parameter decides only whether a missing value is shown as "NoContent" or left
    // blank.
    EXPECT_EQ(cell(10, 2, none, false), "");
    EXPECT_TRUE(argumentMissing(10, none));
    EXPECT_FALSE(argumentMissing(0, none));

    // Started by a host: eleven arguments, no user macros.
    Items host = {"/opt/kestrix"};
    for (const std::string& item : splitCommandLine(kAllMacrosAsArguments))
        host.push_back(item);
    // The longer of the two lists sets the number of rows, plus one for the program: eleven
    // arguments against ten macros give twelve. The surplus argument gets a row without a macro.
    EXPECT_EQ(argumentRowCount(11, 10), 12);
    EXPECT_EQ(cell(11, 0, host), "11 (user)");
    EXPECT_EQ(cell(11, 1, host), "no expected macro");
    EXPECT_EQ(cell(11, 2, host), "Dummy");
    EXPECT_FALSE(argumentMissing(11, host));

    // Three user macros and eleven arguments: fourteen rows, the last two missing.
    table.setUserMacros({"%A", "%B", "%C"});
    table.rebuildAllMacros();
    // Now the macros are the longer list, 13 + 1 rows. "Dummy" in row 11 falls to %A, so %B and %C
    // in rows 12 and 13 have no value.
    EXPECT_EQ(argumentRowCount(11, 13), 14);
    EXPECT_EQ(cell(12, 1, host), "%B");
    EXPECT_EQ(cell(13, 0, host), "13 (user)");
    EXPECT_EQ(cell(13, 2, host), "NoContent");
    EXPECT_TRUE(argumentMissing(12, host));
    EXPECT_EQ(cell(3, 9, host), "") << "no such column";
}
