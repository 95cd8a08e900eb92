/*
 * Covers reading and writing the numbered tool slots in the [Tools] section of the host's INI
 * file. A slot n is spread over the keys Filen, Parametersn, ShortCutn and Namen, and Count limits
 * which slots are looked at. The tests find a free slot, write the program's own entry into one,
 * recognise that entry again and turn filled slots into tool rows. Backup file names and line end
 * conversion are checked alongside.
 */
#include "core/HostTools.h"

#include <gtest/gtest.h>

using namespace kestrix;

namespace {

// The first three values end up in the File, Parameters and Name keys of a slot, and slotHoldsSelf
// compares against the same three.
const SelfEntry kSelf{"/opt/kestrix/kestrix", "\"%HEX_FILE_NAME\" Dummy", "Kestrix", {}};

int freeSlot(const std::string& text) {
    return lowestFreeSlot(IniFile::parse(text));
}

} // namespace

// A slot is free when its File key exists but is blank; a missing key does not count. With
// Count=10 and File0, File2 and File3 present, slot 1 is passed over and the blank slot 3 is the
// answer. -1 means no free slot below Count, and -2 means Count is absent or not a number. A
// literal Count=-2 gives that same -2, while -5 gives -1.
TEST(HostTools, FindFreeToolSlot) {
    const struct {
        const char* text;
        int slot;
    } cases[] = {
        {"[Tools]\nCount=10\nFile0=a\nFile2=c\nFile3=\nFile4=\n", 3},
        {"[Tools]\nCount=0x0A\nFile0=a\nFile5=\n", 5},
        {"[Tools]\nCount=3\nFile0=a\nFile1=   \n", 1},
        {"[Tools]\nCount=2\nFile0=a\nFile1=b\nFile2=\n", -1},
        {"[Tools]\nCount=0\nFile0=\n", -1},
        {"[Tools]\nCount=-5\nFile0=\n", -1},
        {"[Tools]\nFile0=\n", -2},
        {"[Tools]\nCount=\nFile0=\n", -2},
        {"[Tools]\nCount=ten\nFile0=\n", -2},
        {"[Tools]\nCount=-2\nFile0=\n", -2},
        {"", -2},
        {"[tools]\ncount=2\nfile0=x\nFILE1=\n", 1},
        // A huge count in a small file is answered at once.
        {"[Tools]\nCount=2147483647\nFile0=a\n", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(freeSlot(c.text), c.slot) << c.text;
}

TEST(HostTools, RebuildFromNothingWritesTheTenSlotList) {
    IniFile tools;
    // With the third argument true the whole list is rebuilt: Count becomes 10 and slots 0 to 9
    // are reset, apart from the one that receives the entry.
    writeSelfEntry(tools, 0, true, kSelf);
    std::string expected =
        "[Tools]\r\nCount=10\r\nFile0=/opt/kestrix/kestrix\r\n"
        "Parameters0=\"%HEX_FILE_NAME\" Dummy\r\nShortCut0=0\r\nName0=Kestrix\r\n";
    // The unused slots get all four keys, with a blank File, so that they are found as free
    // afterwards.
    for (int n = 1; n <= 9; ++n) {
        const std::string i = std::to_string(n);
        expected +=
            "File" + i + "=\r\nParameters" + i + "=\r\nShortCut" + i + "=0\r\nName" + i + "=\r\n";
    }
    // The text form closes each section with an empty line.
    expected += "\r\n";
    EXPECT_EQ(tools.toText(), expected);
    EXPECT_TRUE(slotHoldsSelf(tools, 0, kSelf));
    // Slot 0 is now taken, which makes slot 1 the lowest free one.
    EXPECT_EQ(lowestFreeSlot(tools), 1);
}

// Existing keys are overwritten where they stand and missing ones go to the end of the section.
// That is why File1 and Name1 come before Count in the result.
TEST(HostTools, RebuildKeepsKeysInPlaceAndAppendsWhatIsNew) {
    IniFile tools = IniFile::parse("; the IDE's comment\n[Editor]\nFont=x\n\n[Tools]\n"
                                   "File1=b\nName1=B\nFile12=far\n");
    writeSelfEntry(tools, 0, true, kSelf);
    const std::string text = tools.toText();
    EXPECT_EQ(text.find("comment"), std::string::npos) << "comments do not come back";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and ignores the long tail of slots.
    EXPECT_EQ(text.rfind("[Editor]\r\nFont=x\r\n\r\n[Tools]\r\nFile1=\r\nName1=\r\nFile12=far\r\n"
                         "Count=10\r\nFile0=",
                         0),
              0u)
        << text;
    EXPECT_EQ(tools.readString("Tools", "File12", ""), "far") << "slots beyond 9 stay";

    IniFile one = IniFile::parse("[Tools]\nCount=5\nFile4=\nName4=old\n");
    // Without a rebuild only slot 4 is touched: Count stays 5, File4 and Name4 change in place,
    // and the two missing keys are appended.
    writeSelfEntry(one, 4, false, kSelf);
    EXPECT_EQ(one.toText(), "[Tools]\r\nCount=5\r\nFile4=/opt/kestrix/kestrix\r\nName4=Kestrix\r\n"
                            "Parameters4=\"%HEX_FILE_NAME\" Dummy\r\nShortCut4=0\r\n\r\n");
}

// File, Parameters and Name must all match, including upper and lower case. A missing key counts
// as a difference.
TEST(HostTools, IsSelfInToolSlotComparesExactly) {
    const auto is = [](const std::string& text) {
        return slotHoldsSelf(IniFile::parse(text), 2, kSelf);
    };
    const std::string parameters = "Parameters2=\"%HEX_FILE_NAME\" Dummy\n";
    EXPECT_TRUE(is("[Tools]\nFile2=/opt/kestrix/kestrix\n" + parameters + "Name2=Kestrix\n"));
    EXPECT_FALSE(is("[Tools]\nFile2=/opt/Kestrix/kestrix\n" + parameters + "Name2=Kestrix\n"));
    EXPECT_FALSE(is("[Tools]\nFile2=/opt/kestrix/kestrix\n" + parameters + "Name2=kestrix\n"));
    EXPECT_FALSE(is("[Tools]\nFile2=/opt/kestrix/kestrix\n" + parameters));
    EXPECT_FALSE(is("[Tools]\nFile2=/opt/kestrix/kestrix\nName2=Kestrix\n"));
}

TEST(HostTools, LineEndConversion) {
    // The search goes on behind each replacement. In "b\r\r\n" the first \r stays and the pair
    // after it becomes \n, which leaves a new \r\n that is not replaced again.
    EXPECT_EQ(replaceAll("a\r\nb\r\r\nc\rd\n", "\r\n", "\n"), "a\nb\r\nc\rd\n");
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba") << "no overlaps";
    // An empty search text matches nothing and returns the input unchanged.
    EXPECT_EQ(replaceAll("x", "", "y"), "x");
    IniFile tools;
    writeSelfEntry(tools, 0, true, kSelf);
    const std::string converted = replaceAll(tools.toText(), "\r\n", "\n");
    // The line end of the last key and the empty line closing the section remain as two \n.
    EXPECT_EQ(converted.substr(converted.size() - 2), "\n\n");
    EXPECT_EQ(converted.find('\r'), std::string::npos);
}

// Count=10 admits slots 0 to 9, so File10 is ignored. Slot 1 with a blank File and slot 2 without
// one give no row, which leaves slots 0, 3 and 7. The name "-" turns a slot into a separator even
// though it has a file.
TEST(HostTools, ImportedRowsFollowTheSlotsWithFilesInOrder) {
    const IniFile tools =
        IniFile::parse("[Tools]\nCount=10\n"
                       "File0=/opt/a\nName0=A\nParameters0=\"%HEX_FILE_NAME\" -x\n"
                       "File1=\nName1=skipped\n"
                       "Name2=no file key\n"
                       "File3=  /opt/d  \n"
                       "File7=/opt/sep\nName7=-\n"
                       "File10=/opt/beyond\n");
    const std::vector<ToolRow> rows = importedToolRows(tools).rows;
    // The count must hold before the rows are indexed below.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][ToolField::ToolName], "A");
    EXPECT_EQ(rows[0][ToolField::ToolPath], "/opt/a");
    EXPECT_EQ(rows[0][ToolField::ToolArguments], "\"%HEX_FILE_NAME\" -x");
    EXPECT_EQ(rows[1][ToolField::ToolName], "") << "no Name key: an empty name";
    EXPECT_EQ(rows[1][ToolField::ToolPath], "/opt/d") << "trimmed by the reader";
    EXPECT_TRUE(rows[2].isSeparator());
    // Fields with no counterpart in the slots get the same defaults in each row, separators
    // included.
    for (const ToolRow& row : rows) {
        EXPECT_EQ(row[ToolField::RunBeforeToolEnabled], "0");
        EXPECT_EQ(row[ToolField::RunAfterToolEnabled], "0");
        EXPECT_EQ(row[ToolField::AlternativeToolIconEnabled], "0");
        EXPECT_EQ(row[ToolField::ToolExecutionTimeout], "10000");
        EXPECT_EQ(row[ToolField::BeforeToolExecutionTimeout], "10000");
        EXPECT_EQ(row[ToolField::ToolHandle], "");
    }
    EXPECT_TRUE(importedToolRows(IniFile::parse("[Tools]\nFile0=/opt/a\n")).rows.empty())
        << "no Count, no rows";
}

// Hours use the twelve-hour clock: 0:30 is 12.30 AM and 12:00 is PM. Slashes and colons do not
// appear in the names; dots take their place. At exactly midnight the time is left out, and 400
// milliseconds do not bring it back, but one full second does.
TEST(HostTools, BackupNamesInUSConventions) {
    const struct {
        LocalDateTime when;
        const char* name;
    } cases[] = {
        {{2024, 3, 5, 14, 7, 9, 0}, "tools_3.5.2024 2.07.09 PM.ini"},
        {{2024, 12, 25, 0, 30, 5, 0}, "tools_12.25.2024 12.30.05 AM.ini"},
        {{2024, 3, 5, 0, 0, 0, 400}, "tools_3.5.2024.ini"},
        {{2024, 3, 5, 0, 0, 1, 0}, "tools_3.5.2024 12.00.01 AM.ini"},
        {{2025, 1, 31, 12, 0, 0, 0}, "tools_1.31.2025 12.00.00 PM.ini"},
        {{2025, 10, 9, 23, 59, 59, 999}, "tools_10.9.2025 11.59.59 PM.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backupFileName(c.when), c.name);

    TFormatSettings us;
    FillUSFormatSettings(us);
    EXPECT_EQ(us.LongDateFormat, "dddd, MMMM dd, yyyy");
    EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(us.CurrencyString, "$");
    // The name lists count from zero, so index 8 is the ninth month.
    EXPECT_EQ(us.LongMonthNames.at(8), "September");
    EXPECT_EQ(us.ShortDayNames.at(0), "Sun");
}

// One value over the limit drops its whole slot instead of being cut. Parameters1 has one byte too
// many from the "y" and File2 from its leading slash, so slots 1 and 2 are skipped while slot 3 is
// still read.
TEST(HostTools, SlotsWithOverlongValuesAreLeftOutAndCounted) {
    const std::string limit(kMaxImportedValueBytes, 'x');
    const ImportedTools imported = importedToolRows(
        IniFile::parse("[Tools]\nCount=4\nFile0=/a\nName0=" + limit +
                       "\nFile1=/b\nParameters1=" + limit + "y\nFile2=/" + limit + "\nFile3=/d\n"));
    ASSERT_EQ(imported.rows.size(), 2u) << "a value of exactly the limit still comes";
    EXPECT_EQ(imported.rows[0][ToolField::ToolPath], "/a");
    EXPECT_EQ(imported.rows[1][ToolField::ToolPath], "/d");
    EXPECT_EQ(imported.skipped, 2u);
}
