#include "orchestration/StateFile.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "core/ProjectTools.h"
#include "core/Questions.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kestrix;

namespace {

class StateFileTest : public TempFolderTest {
protected:
    std::string stateFile() const { return (dir / "KestrixState.ini").string(); }

    // The user's trust and an answer, as a session leaves them.
    void keepSome() const {
        updateStateFile(stateFile(), [](IniFile& state) {
            trustProjectTools(state, "/w/.kestrix-tools.ini", std::string(64, 'a'));
            rememberAnswer(state, "%PORT", "/dev/ttyACM0");
        });
    }
    void expectKept(const IniFile& state) const {
        EXPECT_TRUE(projectToolsTrusted(state, "/w/.kestrix-tools.ini", std::string(64, 'a')));
        EXPECT_EQ(rememberedAnswers(state, "%PORT").front(), "/dev/ttyACM0");
    }
    std::vector<std::string> setAside() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().filename().string().starts_with("KestrixState.ini.unreadable-"))
                names.push_back(entry.path().string());
        return names;
    }
};

} // namespace

// Nothing written can be more than a read takes: a long answer is used but not kept, and an
// update that would outgrow the file is refused, so what the user told Kestrix stays readable.
TEST_F(StateFileTest, NothingWrittenIsTooLargeToReadBack) {
    keepSome();
    const std::string longAnswer(1100 * 1000, 'x');
    updateStateFile(stateFile(), [&](IniFile& state) {
        EXPECT_FALSE(rememberAnswer(state, "%PORT", longAnswer));
        EXPECT_TRUE(rememberAnswer(state, "%BAUD", std::string(kMaxRememberedAnswerBytes, '9')));
    });
    expectKept(readStateFile(stateFile()));

    const std::string before = slurp(stateFile());
    EXPECT_THROW(updateStateFile(stateFile(),
                                 [](IniFile& state) {
                                     for (int n = 0; n < 300; ++n)
                                         state.writeString("Other", numberedKey("K", n),
                                                           std::string(4000, 'o'));
                                 }),
                 platform::FileError);
    EXPECT_EQ(slurp(stateFile()), before);
}

// A state file that cannot be read whole (too large, unreadable) is set aside with its bytes,
// never overwritten by an update that did not see them.
TEST_F(StateFileTest, AFileThatCannotBeReadIsSetAsideNotOverwritten) {
    const std::string tooLarge = "[Answers]\r\nkeep=" + std::string(kMaxStateBytes, 'k') + "\r\n";
    platform::writeFileAtomically(stateFile(), tooLarge);
    keepSome();
    expectKept(readStateFile(stateFile()));
    const auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside.front()), tooLarge);
    EXPECT_TRUE(readStateFile(stateFile()).find("Answers", "keep") == std::nullopt);
}

// Updates from several processes at once each read what the last one wrote: none is lost.
TEST_F(StateFileTest, UpdatesFromTwoProcessesAreAllKept) {
    constexpr int kEach = 200;
    std::vector<int> pids;
    for (const char* name : {"a", "b"})
        pids.push_back(platform::startProcess(
            KESTRIX_SAVER, {"--updates", stateFile(), name, std::to_string(kEach)}));
    for (const int pid : pids) {
        ASSERT_GT(pid, 0);
        // Generous: each update is synced to disk. A saver that never ends fails the test.
        if (!platform::waitForProcess(pid, 120'000)) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the updates did not end";
        }
    }
    const IniFile state = readStateFile(stateFile());
    for (const char* name : {"a", "b"})
        for (int n = 0; n < kEach; ++n)
            ASSERT_TRUE(state.find("Updates", name + std::to_string(n))) << name << n;
}
