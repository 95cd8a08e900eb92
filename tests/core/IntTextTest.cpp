/*
 * Runs parseIntText over a table of texts, each paired with the integer or nullopt it must give,
 * then tries isBlank and trimControls on blanks and control characters.
 */
#include "core/IntText.h"

#include <gtest/gtest.h>

using kestrix::parseIntText;

TEST(IntText, AcceptsOnlyWholeIntegerTexts) {
    // Leading spaces, one sign and a hex prefix are accepted, so "-$10" gives -16, while a
    // trailing space, a tab or a value past 32 bits gives nullopt.
    const struct {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"10000", 10000},
        {"-1", -1},
        {"+7", 7},
        {"  42", 42},
        {"$10", 16},
        {"x1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"007", 7},
        {"2147483648", std::nullopt},
        {"0x80000000", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"42 ", std::nullopt},
        {"abc", std::nullopt},
        {"yes", std::nullopt},
        {"1.5", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"\t1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIntText(c.text), c.expected) << '"' << c.text << '"';
}

TEST(IntText, BlankTestSetsAsideControlCharacters) {
    EXPECT_TRUE(kestrix::isBlank(""));
    EXPECT_TRUE(kestrix::isBlank(" \t\r\n"));
    // The explicit length keeps the NUL in the view; a plain literal would end there and look
    // empty.
    EXPECT_TRUE(kestrix::isBlank(std::string_view("\0 ", 2)));
    EXPECT_FALSE(kestrix::isBlank(" %ROW "));
    EXPECT_EQ(kestrix::trimControls("\t a b \n"), "a b");
}
