/*
 * Checks what is taken from the text of a desktop entry: its icon, the program behind its Exec
 * line and its TryExec value. The Exec value is cut down to the bare program by the same rules
 * that are tested separately on execProgram. A text that cannot supply a usable entry gives an
 * empty result instead of a partly filled one.
 */
#include "core/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace kestrix;

// Quotes around the first word are removed and an escaped quote inside them is resolved, so the
// blank in "My Tools" does not end the word. A leading env, with or without a path, is skipped
// together with its NAME=value words. If nothing follows them, the program is empty.
TEST(DesktopEntry, TheProgramIsExecsFirstWordUnquoted) {
    const struct {
        const char* exec;
        const char* program;
    } cases[] = {
        {"/usr/bin/gimp %U", "/usr/bin/gimp"},
        {"code --new-window %F", "code"},
        {"\"/opt/My Tools/flash\" --go", "/opt/My Tools/flash"},
        {"\"/opt/a\\\"b\" x", "/opt/a\"b"},
        {"  \tmeld  ", "meld"},
        {"env GDK_BACKEND=x11 LANG=C /opt/app/bin/app %u", "/opt/app/bin/app"},
        {"/usr/bin/env A=1 tool", "tool"},
        {"env A=1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(execProgram(c.exec), c.program) << c.exec;
}

TEST(DesktopEntry, OnlyTheEntrysOwnGroupAndKeysCount) {
    // Line ends are mixed on purpose. The localized Icon[de] does not count as Icon, and blanks
    // around the equals sign are dropped.
    const auto entry = desktopEntryIcon("# comment\n"
                                        "[Desktop Entry]\r\n"
                                        "Name=Flash\n"
                                        "Icon[de]=blitz\n"
                                        "Icon = flash-tool \n"
                                        "Exec=/opt/flash/flash\\s2 --file %f\n"
                                        "TryExec=flash2\n"
                                        "[Desktop Action New]\n"
                                        "Exec=/usr/bin/other\n"
                                        "Icon=other\n");
    // Stops the test here if there is no entry, because the lines below dereference it.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->icon, "flash-tool");
    // The escape \s in the value stands for a blank and is resolved before the word is cut, so the
    // program ends before the "2".
    EXPECT_EQ(entry->exec, "/opt/flash/flash");
    EXPECT_EQ(entry->tryExec, "flash2");

    for (const char* text : {
             "[Desktop Entry]\nExec=/usr/bin/a\n",             // no icon
             "[Desktop Entry]\nIcon=a\n",                      // no program
             "[Desktop Entry]\nExec=a\nIcon=a\nHidden=true\n", // deleted
             "[Other]\nExec=a\nIcon=a\n",                      // not an entry
             "[Other]\n[Desktop Entry]\nExec=a\nIcon=a\n",     // not the first group
             "Exec=a\nIcon=a\n",                               // no group at all
         })
        EXPECT_FALSE(desktopEntryIcon(text)) << text;
}
