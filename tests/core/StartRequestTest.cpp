#include "core/StartRequest.h"

#include <gtest/gtest.h>

using namespace kestrix;

TEST(StartRequestTest, OnlyALoneOptionIsAnOption) {
    const std::vector<std::string> dummy{"k",   "a.hex", "",  "",  "",   "",
                                         "PIC", "",      "1", "2", " w", "Dummy"};
    const std::pair<std::vector<std::string>, StartRequest> cases[] = {
        {{"k"}, StartRequest::Popup},
        {{"k", "--help"}, StartRequest::Help},
        {{"k", "--version"}, StartRequest::Version},
        {{"k", "--configure"}, StartRequest::Configure},
        {{"k", "--help", "Dummy"}, StartRequest::Popup}, // a value that happens to read so
        {{"k", "-help"}, StartRequest::Popup},
        {{"k", "--HELP"}, StartRequest::Popup},
        {dummy, StartRequest::Popup},
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(startRequestOf(arguments), expected) << arguments.size();
    const std::string usage = usageText("kestrix");
    EXPECT_NE(usage.find("  10     %WORD_AT_CURSOR\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--configure"), std::string::npos);
}
