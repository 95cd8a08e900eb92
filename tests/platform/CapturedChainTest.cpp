#include "platform/CapturedChain.h"
#include "../helpers/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrix;
using namespace kestrix::platform;

namespace {

class CapturedChainTest : public TempFolderTest {
protected:
    std::string script(const std::string& name, const std::string& body) {
        const fs::path path = dir / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }
    static ChainStep step(std::string path, bool enabled = true, std::int32_t timeout = -1) {
        return {std::move(path), {"one", "two words"}, {}, enabled, timeout};
    }
    // Everything a run told, with each step's streams joined.
    struct Told {
        std::vector<OutputEvent> events; // all but Output and StepGroup
        std::string out[3], err[3];
        std::uint32_t groups[3] = {};
    };
    static Told run(CapturedChain& chain) {
        Told told;
        chain.run([&told](const OutputEvent& e) {
            if (e.kind == OutputEvent::Kind::Output)
                (e.stream == OutputEvent::Stream::Out ? told.out : told.err)[e.step] += e.bytes;
            else if (e.kind == OutputEvent::Kind::StepGroup)
                told.groups[e.step] = e.group;
            else
                told.events.push_back(e);
        });
        return told;
    }
};

// Gone, or ended and waiting for whoever adopted it to reap it.
bool processEnded(int pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits for `done` up to a deadline no machine needs, so that a fault fails instead of hanging.
template <typename Done> bool eventually(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

} // namespace

TEST_F(CapturedChainTest, EachStepsStreamsStatusAndStartAreTold) {
    const std::string before = script("before", "echo pre; echo \"$1|$2\" >&2");
    const std::string main = script("main", "echo out; echo err >&2; exit 3");
    CapturedChain chain({step(before), step(main), step((dir / "missing").string()), "Flash"}, {});
    const Told told = run(chain);
    EXPECT_EQ(told.out[0], "pre\n");
    EXPECT_EQ(told.err[0], "one|two words\n");
    EXPECT_EQ(told.out[1], "out\n");
    EXPECT_EQ(told.err[1], "err\n");
    // Each step starts before it ends, in the chain's order; the main step is not waited for
    // (no run-after program is there to follow it), so its end may come before or after the
    // missing run-after program is told.
    using K = OutputEvent::Kind;
    const auto at = [&told](K kind, std::uint32_t step) {
        for (std::size_t n = 0; n < told.events.size(); ++n)
            if (told.events[n].kind == kind && told.events[n].step == step)
                return n;
        return told.events.size();
    };
    ASSERT_EQ(told.events.size(), 7u);
    EXPECT_EQ(at(K::StepStarted, 0), 0u);
    EXPECT_EQ(at(K::StepEnded, 0), 1u);
    EXPECT_EQ(at(K::StepStarted, 1), 2u);
    EXPECT_LT(at(K::StepStarted, 2), at(K::StepEnded, 2));
    EXPECT_LT(at(K::StepEnded, 1), 6u);
    EXPECT_EQ(told.events.back().kind, K::ChainEnded);
    const OutputEvent& mainEnd = told.events[at(K::StepEnded, 1)];
    const OutputEvent& afterEnd = told.events[at(K::StepEnded, 2)];
    EXPECT_EQ(told.events[0].program, before);
    EXPECT_EQ(told.events[0].folder, dir.string());
    EXPECT_EQ(told.events[0].items, (std::vector<std::string>{"one", "two words"}));
    EXPECT_FALSE(told.events[1].failedStep());
    EXPECT_EQ(mainEnd.end, OutputEvent::End::Exited);
    EXPECT_EQ(mainEnd.status, 3);
    EXPECT_EQ(afterEnd.end, OutputEvent::End::NotStarted);
    EXPECT_EQ(afterEnd.why, "No such file or directory");
    // Each step that started told the group it runs in; the one that did not, none.
    EXPECT_GT(told.groups[0], 0u);
    EXPECT_GT(told.groups[1], 0u);
    EXPECT_NE(told.groups[0], told.groups[1]);
    EXPECT_EQ(told.groups[2], 0u);
}

// Stop ends the running step and the children it started, and no later step starts.
TEST_F(CapturedChainTest, StopEndsTheStepsGroup) {
    const fs::path pidFile = dir / "child.pid";
    const std::string main =
        script("main", "sleep 60 & echo $! > '" + pidFile.string() + "'; echo started; wait");
    const std::string after = script("after", "echo after");
    CapturedChain chain({step("", false), step(main, true, 100), step(after), "Sleeper"}, {});
    std::thread stopper([&] {
        EXPECT_TRUE(eventually([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }))
            << "the step never started its child";
        chain.stop();
    });
    const Told told = run(chain);
    stopper.join();
    int child = 0;
    std::ifstream(pidFile) >> child;
    ASSERT_GT(child, 0);
    const OutputEvent* mainEnd = nullptr;
    for (const OutputEvent& e : told.events)
        if (e.kind == OutputEvent::Kind::StepEnded && e.step == 1)
            mainEnd = &e;
    ASSERT_NE(mainEnd, nullptr);
    EXPECT_EQ(mainEnd->end, OutputEvent::End::Signalled);
    EXPECT_EQ(mainEnd->status, SIGTERM);
    EXPECT_TRUE(told.out[2].empty()) << "nothing starts after Stop";
    EXPECT_TRUE(eventually([child] { return processEnded(child); })) << "the child still runs";
}

// A tool that writes far more than is kept never blocks, and every byte passes through.
TEST_F(CapturedChainTest, AFloodIsReadToTheEndWithinTheLogsBound) {
    const std::string main = script("flood", "head -c 20000000 /dev/zero; echo done >&2");
    CapturedChain chain({step("", false), step(main), step("", false), "Flood"}, {});
    OutputLog log(1u << 20);
    std::uint64_t seen = 0;
    chain.run([&](const OutputEvent& e) {
        if (e.kind == OutputEvent::Kind::Output && e.stream == OutputEvent::Stream::Out)
            seen += e.bytes.size();
        log.add(e);
    });
    EXPECT_EQ(seen, 20000000u);
    EXPECT_LE(log.outputBytes(), (1u << 20) + kOutputReadBytes);
    EXPECT_EQ(log.dropped() + log.outputBytes(), 20000000u + 5);
    EXPECT_EQ(log.events().back().kind, OutputEvent::Kind::ChainEnded);
    EXPECT_FALSE(log.failed());
}

// The tool's folder and variables reach each step as it runs for the window; a step that fails
// keeps the next from starting in a chain that stops on a failure, and the window is told why;
// a folder that is not there is a start that failed, naming it.
TEST_F(CapturedChainTest, AToolsFolderVariablesAndStopOnFailureHold) {
    fs::create_directories(dir / "work");
    ResolvedChain chain{step(script("before", "pwd; echo \"[$PORT] [$HOME]\"; exit 3")),
                        step(script("main", "echo main ran")),
                        {},
                        "Flash",
                        {(dir / "work").string(), {"PORT=/dev/ttyACM0", "HOME=/elsewhere"}},
                        true};
    CapturedChain stopping(chain, {});
    const Told told = run(stopping);
    EXPECT_EQ(told.out[0], (dir / "work").string() + "\n[/dev/ttyACM0] [/elsewhere]\n");
    EXPECT_EQ(told.out[1], "") << "the tool did not start after the failed run-before step";
    ASSERT_GE(told.events.size(), 3u);
    EXPECT_EQ(told.events[0].folder, (dir / "work").string()) << "links resolve from it";
    const auto kept = std::find_if(told.events.begin(), told.events.end(), [](const auto& e) {
        return e.kind == OutputEvent::Kind::StepEnded && e.step == 1;
    });
    ASSERT_NE(kept, told.events.end());
    EXPECT_EQ(kept->end, OutputEvent::End::NotStarted);
    EXPECT_NE(kept->why.find("the run-before step failed"), std::string::npos) << kept->why;

    chain.stopOnFailure = false;
    chain.setting.folder = (dir / "gone").string();
    CapturedChain missing(chain, {});
    const Told refused = run(missing);
    const auto first =
        std::find_if(refused.events.begin(), refused.events.end(), [](const auto& e) {
            return e.kind == OutputEvent::Kind::StepEnded && e.step == 0;
        });
    ASSERT_NE(first, refused.events.end());
    EXPECT_EQ(first->end, OutputEvent::End::NotStarted);
    EXPECT_EQ(first->why, "the working folder \"" + (dir / "gone").string() + "\" does not exist");
}
