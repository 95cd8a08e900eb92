/*
 * Checks how a stored window rectangle is fitted into the area of a screen, given as x, y, width
 * and height. A window that fits stays untouched, one that sticks out is moved in, and one that is
 * too large is shrunk first, but not below the minimum size.
 */
#include "core/WindowPlace.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(WindowPlaceTest, ARestoredWindowIsFittedToTheScreenItOpensOn) {
    const ScreenRect small{0, 0, 1024, 600};
    const ScreenRect right{1920, 0, 1280, 1024}; // a second screen
    struct Case {
        ScreenRect stored, area, expected;
        const char* why;
    };
    const Case cases[] = {
        {{50, 50, 947, 338}, small, {50, 50, 947, 338}, "fits: exactly as stored"},
        {{100, 50, 947, 338}, small, {77, 50, 947, 338}, "over the right edge: moved in"},
        {{0, 0, 1024, 600}, small, {0, 0, 1024, 600}, "fits to the pixel"},
        {{30, 20, 1147, 638}, small, {0, 0, 1024, 600}, "too large: shrunk and moved in"},
        {{500, 400, 947, 338}, small, {77, 262, 947, 338}, "off the bottom right: moved in"},
        {{-300, -50, 947, 338}, small, {0, 0, 947, 338}, "off the top left: moved in"},
        {{100, 100, 1200, 900},
         {0, 0, 800, 300},
         {0, 0, 947, 338},
         "a screen smaller than the minimum: the top-left corner stays inside"},
        {{2000, 100, 947, 338}, right, {2000, 100, 947, 338}, "on the second screen"},
        {{3000, 900, 947, 338}, right, {2253, 686, 947, 338}, "off the second screen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitToArea(c.stored, c.area, 947, 338), c.expected) << c.why;
}
