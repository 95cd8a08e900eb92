/*
 * Checks the conditions that decide whether something is shown, from single patterns up to whole
 * conditions. A condition's text is parsed against the known macros into terms, each a macro with
 * its patterns, and the evaluation then asks a callback for each value and matches it as a glob.
 * Broken conditions and missing values count as holding, so they never hide anything. The glob
 * matcher is also compared with a slow, plain reference over a large set of short inputs.
 */
#include "core/ShowWhen.h"

#include "core/MacroTable.h"

#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace kestrix;

TEST(ShowWhen, GlobsMatchWithoutRegardToCase) {
    struct Case {
        const char* pattern;
        const char* value;
        bool matches;
    };
    // A pattern has to cover the whole value, which is why "*.c" does not match "main.cpp". A star
    // may stand for nothing, so "*" matches an empty value, while an empty pattern matches nothing
    // else.
    const Case cases[] = {
        {"PIC18*", "PIC18F452", true},
        {"pic18*", "PIC18F452", true},
        {"PIC18*", "PIC16F84", false},
        {"*.c", "main.c", true},
        {"*.c", "main.cpp", false},
        {"?IC*", "PIC", true},
        {"*", "", true},
        {"", "", true},
        {"", "x", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"**", "anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(globMatches(c.pattern, c.value), c.matches) << c.pattern << " ~ " << c.value;
    // A pathological pattern stays fast (no exponential backtracking).
    EXPECT_FALSE(globMatches(std::string(30, '*') + "b", std::string(5000, 'a')));
}

// Every pattern over a small alphabet agrees with the plain definition of a glob, for every
// value: each part between stars is taken where it first fits, '?' inside a part included.
TEST(ShowWhen, GlobsAgreeWithTheDefinition) {
    // The reference is a std::function captured by reference because a lambda cannot name itself
    // to recurse.
    const std::function<bool(std::string_view, std::string_view)> reference =
        [&reference](std::string_view p, std::string_view v) {
            if (p.empty())
                return v.empty();
            // A star either ends here, taking nothing more, or takes one character and stays in
            // force. Trying both is plainly right but can grow exponentially, so this suits short
            // inputs only.
            if (p.front() == '*')
                return reference(p.substr(1), v) || (!v.empty() && reference(p, v.substr(1)));
            // The casts are needed because std::tolower is undefined for negative values other
            // than EOF, which a plain char can hold.
            return !v.empty() &&
                   (p.front() == '?' || std::tolower(static_cast<unsigned char>(p.front())) ==
                                            std::tolower(static_cast<unsigned char>(v.front()))) &&
                   reference(p.substr(1), v.substr(1));
        };
    // Gives every text over the alphabet up to the given length, the empty one included. Each
    // round appends each character to the texts of the previous length: for "abA" and 2 that makes
    // 1 + 3 + 9 = 13 texts.
    const auto all = [](std::string_view alphabet, std::size_t most) {
        std::vector<std::string> texts{""};
        for (std::size_t from = 0, length = 1; length <= most; ++length) {
            // The end is fixed before the loop, as push_back makes the vector grow. Otherwise the
            // loop would go on over the texts it has just added.
            const std::size_t to = texts.size();
            for (std::size_t n = from; n < to; ++n)
                for (const char c : alphabet)
                    texts.push_back(texts[n] + c);
            from = to;
        }
        return texts;
    };
    // This gives 1365 patterns and 1093 values, about 1.5 million pairs. Raising either length by
    // one multiplies that by roughly the size of its alphabet.
    const std::vector<std::string> patterns = all("aB*?", 5);
    const std::vector<std::string> values = all("abA", 6);
    for (const std::string& p : patterns)
        for (const std::string& v : values)
            ASSERT_EQ(globMatches(p, v), reference(p, v)) << p << " ~ " << v;
    // Parts longer than a machine word, with and without '?'.
    const std::string word = std::string(70, 'a') + "b" + std::string(70, 'a');
    // The '?' has to fall on the "b", with 69 letters before it and 70 after, so the part of 140
    // characters fits in just one place.
    EXPECT_TRUE(globMatches("*" + std::string(69, 'a') + "?" + std::string(70, 'A') + "*",
                            "x" + word + "y"));
    // The part needs 71 letters ahead of the "b" and the value has 72, so it fails at the first
    // position and fits at the second.
    EXPECT_TRUE(globMatches("*a" + word + "*", "aa" + word + "a"));
    // The '?' needs one character more than the value has, even though the stars may be empty.
    EXPECT_FALSE(globMatches("*" + word + "?*", word));
}

TEST(ShowWhen, ConditionsParseOrSayWhatIsWrong) {
    const MacroTable table;
    const auto& macros = table.allMacros();
    // Spaces around terms, macros and '=' do not reach the result, and the empty term after the
    // last semicolon is no error.
    const ShowWhen good =
        parseShowWhen(" %CHIP_NAME=PIC18*|PIC16F8* ; %UNIT_FILE_NAME = *.c|*.h ;", macros);
    EXPECT_EQ(good.error, "");
    ASSERT_EQ(good.terms.size(), 2u);
    EXPECT_EQ(good.terms[0], (ShowWhenTerm{"%CHIP_NAME", {"PIC18*", "PIC16F8*"}}));
    EXPECT_EQ(good.terms[1], (ShowWhenTerm{"%UNIT_FILE_NAME", {"*.c", "*.h"}}));
    EXPECT_TRUE(parseShowWhen("", macros).terms.empty());

    struct Bad {
        const char* text;
        const char* error;
    };
    // A macro must be named in full: %CHIP is only the beginning of %CHIP_NAME. In the last case
    // the first term is valid, but the error in the second discards both.
    const Bad bad[] = {
        {"%CHIP_NAME", "\"%CHIP_NAME\" needs a macro, '=' and a pattern."},
        {"%CHIP=PIC*", "%CHIP is not a macro."},
        {"=PIC*", "A term starts with '=' instead of a macro."},
        {"%CLOCK=20*; oops", "\"oops\" needs a macro, '=' and a pattern."},
    };
    for (const Bad& b : bad) {
        const ShowWhen parsed = parseShowWhen(b.text, macros);
        EXPECT_EQ(parsed.error, b.error) << b.text;
        EXPECT_TRUE(parsed.terms.empty()) << "a broken condition holds: " << b.text;
    }
}

TEST(ShowWhen, EveryTermMustHoldAndAMissingValueHolds) {
    const MacroTable table;
    const ShowWhen condition =
        parseShowWhen("%CHIP_NAME=PIC18*|PIC16F8*; %UNIT_FILE_NAME=*.c|*.h", table.allMacros());
    struct Case {
        std::map<std::string, std::string> values;
        bool shown;
    };
    // Patterns within a term are alternatives, while the terms must all hold: the ".asm" file
    // fails although its chip matches. An empty chip name leaves the decision to the file name.
    // The spaces around the last chip name are ignored.
    const Case cases[] = {
        {{{"%CHIP_NAME", "PIC18F452"}, {"%UNIT_FILE_NAME", "/p/main.c"}}, true},
        {{{"%CHIP_NAME", "pic16f84a"}, {"%UNIT_FILE_NAME", "/p/io.H"}}, true},
        {{{"%CHIP_NAME", "PIC18F452"}, {"%UNIT_FILE_NAME", "/p/main.asm"}}, false},
        {{{"%CHIP_NAME", "dsPIC33"}, {"%UNIT_FILE_NAME", "/p/main.c"}}, false},
        {{{"%CHIP_NAME", ""}, {"%UNIT_FILE_NAME", "/p/main.c"}}, true},
        {{}, true},
        {{{"%CHIP_NAME", " PIC18F452 "}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showWhenHolds(condition,
                                [&](std::string_view macro) {
                                    const auto found = c.values.find(std::string(macro));
                                    // A macro without an entry is reported as an empty string, so
                                    // a missing value and an empty one look the same to
                                    // showWhenHolds.
                                    return found == c.values.end() ? std::string() : found->second;
                                }),
                  c.shown)
            << ::testing::PrintToString(c.values);
}
