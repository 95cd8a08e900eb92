/*
 * Checks the tool sets a project keeps in a file of its own: where that file is looked for, how
 * its rows and questions load, how a set is exported, and how trust in it is recorded. Most tests
 * parse a small INI text and inspect the resulting table. The export and trust tests write text
 * and parse it again, so they cover what survives being saved. Paths are plain strings here, with
 * the project's folder passed in wherever relative paths need a base.
 */
#include "core/ProjectTools.h"

#include "core/Settings.h"
#include "core/Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace kestrix;

using Folders = std::vector<std::string>;

// Nearest first, up to the home folder for a project below it, else up to the root.
TEST(ProjectTools, TheFileIsLookedForFromTheProjectUpToHome) {
    struct Case {
        const char* project;
        const char* unit;
        const char* home;
        Folders folders;
    };
    // The unit's path counts only when there is no project path. Home itself is included, and a
    // slash at its end makes no difference. `/home/annex` merely begins with the same letters as
    // `/home/ann`, so it is not below home and the search goes on to the root. A path with a drive
    // letter gives no folders.
    const Case cases[] = {
        {"/home/ann/fw/blink/blink.mcp",
         "",
         "/home/ann",
         {"/home/ann/fw/blink", "/home/ann/fw", "/home/ann"}},
        {"", "/home/ann/fw/main.c", "/home/ann/", {"/home/ann/fw", "/home/ann"}},
        {"/home/ann/p.mcp", "/home/ann/x/u.c", "/home/ann", {"/home/ann"}},
        {"/home/annex/p/p.mcp", "", "/home/ann", {"/home/annex/p", "/home/annex", "/home", "/"}},
        {"/srv/work/p.mcp", "", "/home/ann", {"/srv/work", "/srv", "/"}},
        {"/p.mcp", "", "", {"/"}},
        {"C:\\work\\p.mcp", "", "/home/ann", {}},
        {"", "", "/home/ann", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(projectToolsFolders(c.project, c.unit, c.home), c.folders) << c.project << c.unit;
}

TEST(ProjectTools, PathsWithAFolderAreTakenFromTheFilesOwn) {
    // A slash decides: `tools/flash.sh` and `./build.sh` are joined to the folder, the latter
    // losing its `./`, while `make` has none and `/usr/bin/avrdude` is already absolute.
    const ToolTable rows = projectToolRows(
        IniFile::parse("[Tools]\nCount=3\nToolName_0=Flash\nToolPath_0=tools/flash.sh\n"
                       "RunBeforeTool_0=./build.sh\nToolName_1=Make\nToolPath_1=make\n"
                       "ToolName_2=Abs\nToolPath_2=/usr/bin/avrdude\n"
                       "AlternativeToolIcon_2=icons/chip.png\n"),
        "/home/ann/fw");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][ToolField::ToolPath], "/home/ann/fw/tools/flash.sh");
    EXPECT_EQ(rows[0][ToolField::RunBeforeTool], "/home/ann/fw/build.sh");
    EXPECT_EQ(rows[1][ToolField::ToolPath], "make") << "looked up on PATH";
    EXPECT_EQ(rows[2][ToolField::ToolPath], "/usr/bin/avrdude");
    EXPECT_EQ(rows[2][ToolField::AlternativeToolIcon], "/home/ann/fw/icons/chip.png");
    // Handles tell rows apart, so two rows loaded from one file must not share one.
    EXPECT_NE(rows[0][ToolField::ToolHandle], rows[1][ToolField::ToolHandle]);
}

// Kestrix.ini has always turned on a flag it does not mention; a file written by hand says
// what it turns on.
TEST(ProjectTools, AFlagTheFileDoesNotSetIsOff) {
    const std::string text = "[Tools]\nCount=2\nToolName_0=Bare\nToolPath_0=make\n"
                             "ToolName_1=Set\nToolPath_1=make\nRunBeforeToolEnabled_1=1\n"
                             "RunAfterToolEnabled_1=1\nAlternativeToolIconEnabled_1=1\n"
                             "AskBeforeStart_1=1\n";
    const ToolField flags[] = {ToolField::RunBeforeToolEnabled, ToolField::RunAfterToolEnabled,
                               ToolField::AlternativeToolIconEnabled, ToolField::AskBeforeStart};
    const ToolTable project = projectToolRows(IniFile::parse(text), "/w");
    // The same text goes through both loaders, so a difference can come only from their rules for
    // a flag that is absent.
    const ToolTable settings = readStoredSettings(IniFile::parse(text)).tools;
    ASSERT_EQ(project.size(), 2u);
    for (const ToolField flag : flags) {
        // AskBeforeStart is off by default in both loaders; the other three flags are on by
        // default in the settings alone.
        const bool asked = flag == ToolField::AskBeforeStart;
        EXPECT_EQ(project[0][flag], "0") << static_cast<int>(flag);
        EXPECT_EQ(project[1][flag], "1") << static_cast<int>(flag);
        EXPECT_EQ(settings[0][flag], asked ? "0" : "1") << "Kestrix.ini keeps its rule";
    }
}

// The README's example file loads as it reads: two tools, nothing before or after them, no
// other icon.
TEST(ProjectTools, TheReadmesExampleLoadsAsItReads) {
    std::ifstream readme(KESTRIX_README);
    std::stringstream all;
    all << readme.rdbuf();
    const std::string text = all.str();
    const std::size_t part = text.find("## A project's own tools");
    // Also catches a README that could not be opened, since its text is then empty and the heading
    // is not found.
    ASSERT_NE(part, std::string::npos);
    const std::size_t start = text.find("```ini\n", part);
    // 7 is the length of the opening fence with its line break; starting after it keeps the search
    // from finding the opening fence again.
    const std::size_t end = text.find("```", start + 7);
    ASSERT_NE(end, std::string::npos);
    const std::string example = text.substr(start + 7, end - start - 7);
    const ToolTable rows = projectToolRows(IniFile::parse(example), "/home/ann/fw");
    const std::vector<Question> questions = loadQuestions(IniFile::parse(example));
    ASSERT_EQ(questions.size(), 1u) << "the question its flasher asks";
    EXPECT_EQ(questions[0].name, "%PORT");
    EXPECT_EQ(questions[0].kind, QuestionKind::Command);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][ToolField::ToolPath], "/home/ann/fw/tools/flash.sh");
    for (const ToolRow& row : rows) {
        EXPECT_EQ(row[ToolField::RunBeforeToolEnabled], "0") << row[ToolField::ToolName];
        EXPECT_EQ(row[ToolField::RunAfterToolEnabled], "0");
        EXPECT_EQ(row[ToolField::AlternativeToolIconEnabled], "0");
    }
}

// An exported set carries the questions its tools use, and only those.
TEST(ProjectTools, AnExportCarriesTheQuestionsItsToolsUse) {
    ToolTable rows(1);
    rows[0][ToolField::ToolName] = "Flash";
    rows[0][ToolField::ToolPath] = "/usr/bin/flash";
    // One question is used by the tool's own arguments and the other by those of the command run
    // after it, so the export has to look at both fields.
    rows[0][ToolField::ToolArguments] = "-p %PORT";
    rows[0][ToolField::RunAfterTool] = "/usr/bin/verify";
    rows[0][ToolField::RunAfterToolArguments] = "%PROBE";
    const std::vector<Question> questions = {
        {"%PORT", "Port", QuestionKind::Command, "/usr/bin/ls /dev", "", true},
        {"%BAUD", "Baud", QuestionKind::List, "9600|115200", "", true},
        {"%PROBE", "Probe", QuestionKind::Text, "", "pk4", false}};
    // %PORT and %PROBE come back in their original order with every field equal; %BAUD is dropped
    // because no field mentions it.
    const IniFile back = IniFile::parse(exportedToolsText(rows, "/w", questions));
    EXPECT_EQ(loadQuestions(back), (std::vector<Question>{questions[0], questions[2]}));
    EXPECT_FALSE(IniFile::parse(exportedToolsText(rows, "/w", {questions[1]}))
                     .find("Questions", "Count")
                     .has_value())
        << "no section when no question is used";

    // Names are compared without regard to case: `%port` meets the user's `%PORT` and gives way,
    // while `%BAUD` is new and is added after it.
    const std::vector<Question> merged = withProjectQuestions(
        {questions[0]}, {{"%port", "Theirs", QuestionKind::Text, "", "", true}, questions[1]});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].prompt, "Port") << "the user's own of a name wins";
    EXPECT_EQ(merged[1].name, "%BAUD");
}

TEST(ProjectTools, TrustHoldsForTheSamePathAndContentsOnly) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes fill exactly 15625 blocks of 64, so the padding needs a block of its own.
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // These 56 bytes leave too little room for the padding: with the marker byte and the 8-byte
    // length they make 65, one more than a block, so a second block is needed.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

    IniFile state;
    const std::string path = "/home/ann/fw/.kestrix-tools.ini";
    const std::string hash = sha256Hex("[Tools]\nCount=0\n");
    EXPECT_FALSE(projectToolsTrusted(state, path, hash));
    trustProjectTools(state, path, hash);
    // Trust is checked on a reparsed copy, as it would be after a restart, not on the object it
    // was recorded in.
    const IniFile saved = IniFile::parse(state.toText());
    EXPECT_TRUE(projectToolsTrusted(saved, path, hash));
    // One changed digit in the file gives another hash, so an edited tool set has to be trusted
    // again.
    EXPECT_FALSE(projectToolsTrusted(saved, path, sha256Hex("[Tools]\nCount=1\n")));
    EXPECT_FALSE(projectToolsTrusted(saved, "/home/bob/fw/.kestrix-tools.ini", hash));
}

// A trusted path is kept byte for byte: nothing in it can add a record of its own, and no other
// path (another case, a prefix) shares its trust.
TEST(ProjectTools, TrustRecordsHoldAnyPathExactly) {
    const std::string hash = sha256Hex("[Tools]\nCount=0\n");
    const std::string elsewhere = "/elsewhere/.kestrix-tools.ini";
    // Written out raw, this path would break into several lines, one of them a complete record for
    // `elsewhere` with a valid hash, and another a section header.
    const std::string planted =
        "/repo/x\n" + elsewhere + "=" + hash + "\r\nb\r[Trusted]\n/.kestrix-tools.ini";
    const struct {
        // Besides line breaks, the paths hold characters that mean something in an INI file: `=`,
        // brackets, and blanks at the ends that a parser might trim. The literal `\x41` must not
        // come back as the letter A.
        std::string path;
        std::vector<std::string> others; // not trusted by it
    } cases[] = {
        {planted, {elsewhere, "/repo/x", "b"}},
        {"/w/a=b/.kestrix-tools.ini", {"/w/a"}},
        {"/w/[Tools]/.kestrix-tools.ini", {"/w/[tools]/.kestrix-tools.ini"}},
        {"/w/Proj/.kestrix-tools.ini",
         {"/w/proj/.kestrix-tools.ini", "/W/PROJ/.KESTRIX-TOOLS.INI"}},
        {" /w/blank at ends / \\x41\t", {"/w/blank at ends /", " /w/blank at ends / \\x41"}},
        {"/" + std::string(4096, 'p') + "/.kestrix-tools.ini", {"/" + std::string(4096, 'p')}},
        {"", {" ", "/"}},
    };
    for (const auto& c : cases) {
        // A new state for each path, so trust found for one of the others can come only from this
        // record.
        IniFile state;
        trustProjectTools(state, c.path, hash);
        const std::string text = state.toText();
        // The count is the same for every path, however many line breaks the path itself holds.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "one line per record";
        const IniFile saved = IniFile::parse(text);
        EXPECT_TRUE(projectToolsTrusted(saved, c.path, hash)) << c.path;
        for (const std::string& other : c.others)
            EXPECT_FALSE(projectToolsTrusted(saved, other, hash)) << c.path << " trusts " << other;
    }
    // A record written by path alone, as a planted line would be, trusts nothing.
    const IniFile old = IniFile::parse("[TrustedProjectTools]\n" + elsewhere + "=" + hash + "\n");
    EXPECT_FALSE(projectToolsTrusted(old, elsewhere, hash));
}

// Exported beside some tools and imported again, a tool set gives the same rows, paths below
// the file's folder travelling with it.
TEST(ProjectTools, AnExportedSetImportsAsTheSameRows) {
    // Rows as a list holds them: every field filled as a load fills it.
    const ToolTable rows = projectToolRows(
        IniFile::parse(
            "[Tools]\nCount=2\nToolName_0=Flash\nToolPath_0=/home/ann/fw/tools/flash.sh\n"
            "ToolArguments_0=\"%HEX_FILE_NAME\" %PORT\nRunBeforeTool_0=/usr/bin/make\n"
            "RunBeforeToolEnabled_0=1\nRunAfterTool_0=/home/ann/fw/check.sh\n"
            "ShowWhen_0=%CHIP_NAME=PIC18*\n"
            "AskBeforeStart_0=1\nToolName_1=-\n"),
        "/elsewhere");
    const std::string text = exportedToolsText(rows, "/home/ann/fw/");
    // The folder was given with a slash at its end, which must not leave a second one at the front
    // of the relative path.
    EXPECT_NE(text.find("ToolPath_0=tools/flash.sh"), std::string::npos) << text;
    EXPECT_NE(text.find("RunBeforeTool_0=/usr/bin/make"), std::string::npos);
    // The script lies directly in the folder, so its relative form would have no slash; `./` keeps
    // it a path when it is loaded again.
    EXPECT_NE(text.find("RunAfterTool_0=./check.sh"), std::string::npos)
        << "a bare name would be looked up on PATH";

    // Loading with the same folder turns `tools/flash.sh` and `./check.sh` back into the absolute
    // paths the rows began with.
    const ToolTable back = projectToolRows(IniFile::parse(text), "/home/ann/fw");
    ASSERT_EQ(back.size(), 2u);
    for (std::size_t n = 0; n < back.size(); ++n) {
        // Goes through the field table instead of naming fields, so a field added to it is
        // compared here too.
        for (const ToolFieldInfo& info : kToolFields) {
            if (info.field == ToolField::ToolHandle)
                continue; // an import's rows get handles of their own
            EXPECT_EQ(back[n][info.field], rows[n][info.field]) << n << " " << info.keyPrefix;
        }
    }
}
