/*
 * Pins the INI reader and writer, which work on text in memory. Parsing accepts any line end and
 * ignores case in section and key names; writing produces one normal form with CRLF and an empty
 * line after each section. Entries keep their order through a rewrite, while comments and blank
 * lines are lost. Several tests parse the written text again, because values and names must never
 * change the structure of the file.
 */
#include "core/IniFile.h"

#include <gtest/gtest.h>

using kestrix::IniFile;

// Entries before the first section header have no section and are dropped. A line is split at its
// first equals sign, so "Name=a=b" has the value "a=b". A bare \r ends a line just as \n and \r\n
// do.
TEST(IniFile, ReadsTrimmedCaseInsensitiveEntriesWithAnyLineEnd) {
    const IniFile ini = IniFile::parse("orphan=dropped\r\n"
                                       "  [ Tools ]  \r\n"
                                       "; a comment\n"
                                       "\r"
                                       "  Count = 3 \r"
                                       "Name=a=b\n"
                                       "keyless line\r\n"
                                       "name=second\n");
    EXPECT_EQ(ini.sectionNames(), std::vector<std::string>{"Tools"});
    EXPECT_EQ(ini.readString("tools", "COUNT", "x"), "3");
    EXPECT_EQ(ini.readString("TOOLS", "name", "x"), "a=b") << "the first of duplicate keys wins";
    EXPECT_FALSE(ini.find("Tools", "orphan").has_value());
    EXPECT_EQ(ini.readString("Missing", "Count", "dflt"), "dflt");
}

// Text that is not a number, or is empty, gives the caller's default. Booleans follow the same
// rule: a number other than zero is true, and "yes" is no number, so both defaults come back for
// it.
TEST(IniFile, IntegersAndBooleans) {
    const IniFile ini = IniFile::parse("[S]\nhex=0x10\nneg=-1\nbad=abc\nempty=\ntwo=2\nzero=0\n"
                                       "yes=yes\n");
    EXPECT_EQ(ini.readInteger("S", "hex", 5), 16);
    EXPECT_EQ(ini.readInteger("S", "neg", 5), -1);
    EXPECT_EQ(ini.readInteger("S", "bad", 5), 5);
    EXPECT_EQ(ini.readInteger("S", "empty", 5), 5);
    EXPECT_EQ(ini.readInteger("S", "missing", 5), 5);
    EXPECT_TRUE(ini.readBool("S", "two", false));
    EXPECT_FALSE(ini.readBool("S", "zero", true));
    EXPECT_TRUE(ini.readBool("S", "yes", true));
    EXPECT_FALSE(ini.readBool("S", "yes", false));
}

TEST(IniFile, RewriteKeepsOrderAppendsNewKeysAndDropsComments) {
    IniFile ini = IniFile::parse("; header comment\r\n"
                                 "[Options]\r\n"
                                 "DisplayNoContentString=0\r\n"
                                 "\r\n"
                                 "ItemHeight=1\r\n"
                                 "raw line\r\n"
                                 "[Other]\r\n"
                                 "Keep=me\r\n");
    // The lower-case names find the existing entry. Its value changes in place and the spelling
    // already in the file is kept, so no second key appears.
    ini.writeInteger("options", "itemheight", 0);
    // A new key goes to the end of its section, even behind a line without an equals sign, and a
    // new section goes to the end of the file.
    ini.writeBool("Options", "DisplayHighlighter", false);
    ini.writeString("New", "A", "b");
    EXPECT_EQ(ini.toText(), "[Options]\r\n"
                            "DisplayNoContentString=0\r\n"
                            "ItemHeight=0\r\n"
                            "raw line\r\n"
                            "DisplayHighlighter=0\r\n"
                            "\r\n"
                            "[Other]\r\n"
                            "Keep=me\r\n"
                            "\r\n"
                            "[New]\r\n"
                            "A=b\r\n"
                            "\r\n");
}

TEST(IniFile, LineBreaksInValuesNeverBreakTheLayout) {
    IniFile ini;
    // A run of line break characters becomes one blank, so \r\n does not leave two.
    ini.writeString("Tools", "ToolName_0", "two\r\nlines\nand\rmore");
    // Brackets are harmless in a value, since the written line starts with the key and is not read
    // as a header.
    ini.writeString("Tools", "ToolName_1", "[Injected]");
    const IniFile reread = IniFile::parse(ini.toText());
    EXPECT_EQ(reread.sectionNames(), std::vector<std::string>{"Tools"});
    EXPECT_EQ(reread.readString("Tools", "ToolName_0", ""), "two lines and more");
    EXPECT_EQ(reread.readString("Tools", "ToolName_1", ""), "[Injected]");
}

TEST(IniFile, BinaryJunkParsesWithoutCrashing) {
    std::string junk;
    // 7919 is odd, so each 256 steps run through all 256 byte values, line ends and NUL among
    // them. The largest product is about 792 million and fits in an int.
    for (int i = 0; i < 100000; ++i)
        junk += static_cast<char>((i * 7919) % 256);
    // Adds a run of about a million opening brackets with no closing one.
    junk += std::string(1 << 20, '[');
    const IniFile ini = IniFile::parse(junk);
    const std::string text = ini.toText();
    // The comparison is with the first written text and not with the junk, since parsing drops
    // comments and blank lines. After one pass the form must be stable.
    EXPECT_EQ(IniFile::parse(text).toText(), text) << "what it writes reads back the same";
}

// The mark must not become part of the first header, or [Tools] would not be found. It is not
// written back either. Further down in the text the same bytes are ordinary characters, so that
// line is no header.
TEST(IniFile, AUtf8ByteOrderMarkIsSkipped) {
    const IniFile ini = IniFile::parse("\xEF\xBB\xBF[Tools]\r\nCount=2\r\n");
    EXPECT_EQ(ini.readInteger("Tools", "Count", 0), 2);
    EXPECT_EQ(ini.toText(), "[Tools]\r\nCount=2\r\n\r\n");
    EXPECT_EQ(IniFile::parse("[B]\n\xEF\xBB\xBF[A]\nk=v\n").readString("A", "k", "none"), "none")
        << "only at the very start";
}

// A name that would not read back as itself is refused before anything is written, so outside
// text used as a key can never add keys, sections or comments to the file.
TEST(IniFile, NamesThatWouldNotReadBackAreRefused) {
    IniFile ini;
    ini.writeString("S", "kept", "1");
    const std::string before = ini.toText();
    // Read back, "a=b" would become key "a", "[S]" a header and ";note" a comment, while outer
    // blanks would be trimmed away.
    for (const std::string_view key : {"a\nb", "a\rb", "a=b", "[S]", ";note", " a", "a\t"}) {
        EXPECT_THROW(ini.writeString("S", key, "x"), kestrix::IniNameError) << key;
        // S2 does not exist yet. The final comparison would show if a refused key had left an
        // empty section behind.
        EXPECT_THROW(ini.writeString("S2", key, "x"), kestrix::IniNameError) << key;
    }
    for (const std::string_view section : {"a\nb", "a]b", "[a", " a"})
        EXPECT_THROW(ini.writeString(section, "k", "x"), kestrix::IniNameError) << section;
    EXPECT_EQ(ini.toText(), before);
    // What may be written reads back as written.
    ini.writeString("S", "a b;c[d]:0", "v");
    // Semicolons, brackets and blanks matter only at the edges of a name; inside a key they are
    // allowed.
    EXPECT_EQ(IniFile::parse(ini.toText()).readString("S", "a b;c[d]:0", ""), "v");
}
