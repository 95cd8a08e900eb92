#include "orchestration/WarmServer.h"
#include "../helpers/TempFolder.h"
#include "core/ShowWhen.h"
#include "core/WarmProtocol.h"
#include "orchestration/ToolStart.h"
#include "orchestration/WarmClient.h"
#include "platform/Files.h"
#include "platform/WarmChannel.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// A front without a window: it records what the server asks of it.
struct RecordingFront : WarmFront {
    void rebuild(const ToolTable& tools, const std::vector<Question>&,
                 const WineContext&) override {
        names.clear();
        for (const ToolRow& row : tools)
            names.push_back(row[ToolField::ToolName]);
    }
    void enableFor(const ToolTable&, const WineContext&) override {}
    void offerFor(const ToolTable& tools, const std::vector<std::string>& macros,
                  const std::vector<std::string>& arguments) override {
        offered.clear();
        for (const ToolRow& row : tools)
            if (toolShown(row, macros, arguments))
                offered.push_back(row[ToolField::ToolName]);
    }
    std::vector<std::string> offered;
    void offerProject(const ProjectTools* project, const WineContext&,
                      const std::vector<std::string>&, const std::vector<std::string>&) override {
        projectOffered = project ? (project->trusted ? "trusted " : "untrusted ") + project->path
                                 : std::string();
    }
    bool askTrust(const TrustQuestion& question) override {
        trustAsked.push_back(question.details);
        if (whileTrustAsked)
            whileTrustAsked();
        return trust;
    }
    std::function<void()> whileTrustAsked;
    std::string projectOffered;
    std::vector<std::string> trustAsked;
    bool trust = false;
    void showMenu() override { ++shown; }
    void hideMenu() override { ++hidden; }
    void watchClient(int fd) override { watched = fd; }
    void unwatchClient() override { watched = -1; }
    void reloadSoon() override { ++reloadsAsked; }
    void tellStartFailure(const StartFailure& f) override {
        told.push_back(f.tool + " " + f.path + ": " + f.why);
    }
    void tellNotice(const std::string& summary, const std::string& body,
                    const std::string& picture) override {
        told.push_back(summary == kUnstartedSummary ? body : summary + ": " + body);
        pictures.push_back(picture);
    }
    void offerRecent(const std::vector<int>& toolNumbers) override { recent = toolNumbers; }
    bool askStartAnyway(const std::string& why) override {
        told.push_back("in use? " + why);
        return false;
    }
    bool shiftHeld() const override { return shift; }
    bool shift = false;
    std::vector<std::string> pictures;
    std::vector<int> recent;
    void quit() override { quitAsked = true; }
    void showOutput(platform::Descriptor channel) override {
        outputs.push_back(std::move(channel));
    }
    std::vector<platform::Descriptor> outputs;
    std::optional<std::vector<std::string>> askToStart(const ToolStart& asked) override {
        questions.push_back(asked.confirms() ? asked.confirmation() : std::string());
        for (const AskedQuestion& q : asked.questions())
            questions.back() += q.question.name + "=" + q.prefilled + ";";
        if (whileAsked)
            whileAsked();
        if (!start)
            return std::nullopt;
        return answers;
    }
    std::vector<std::string> questions;
    std::function<void()> whileAsked;
    bool start = false;
    std::vector<std::string> answers;

    std::vector<std::string> names;
    int shown = 0, hidden = 0, reloadsAsked = 0, watched = -1;
    std::vector<std::string> told;
    bool quitAsked = false;
};

// The server on the test's own runtime folder, asked the way kestrix-client asks, from another
// thread, while this thread runs the server's side as an event loop would.
class WarmServerTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        usePrivateRuntimeFolder(dir / "run");
        std::ofstream(dir / "Kestrix.ini")
            << "[Tools]\nCount=1\nToolName_0=Alpha\nToolPath_0=/bin/echo\n"
               "ToolArguments_0=%ROW \"%WORD_AT_CURSOR\"\nToolOutput_0=window\n";
        server = std::make_unique<WarmServer>(
            StoragePlaces{dir.string() + "/", dir.string() + "/", false, dir.string() + "/"}, ":5",
            WineContext{}, front);
        std::string why;
        ASSERT_TRUE(server->start(why)) << why;
        ASSERT_EQ(server->reload(), "");
        socket = platform::warmSocketPath(*platform::warmFolder(false), ":5");
    }
    void TearDown() override {
        server.reset();
        unsetenv("XDG_RUNTIME_DIR");
        TempFolderTest::TearDown();
    }

    static WarmRequest request(const char* display = ":5") {
        WarmRequest r;
        r.arguments = {
            "/usr/bin/kestrix-client", "a.hex", "", "", "", "", "PIC", "", "12", "", "two words"};
        r.environment.emplace_back("DISPLAY", display);
        return r;
    }

    // Sends `r` from another thread, as kestrix-client does; the reply comes when answered.
    std::future<std::optional<WarmReply>> send(const WarmRequest& r) {
        return std::async(std::launch::async,
                          [this, r] { return askWarm(r, socket, ::getuid(), kPatientMs); });
    }
    // Accepts connections until `done` holds (a bounded number of tries, 5 ms apart).
    template <typename Done> bool acceptUntil(Done done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            server->acceptConnections();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    static WarmReply replyOf(std::future<std::optional<WarmReply>>& sent) {
        return sent.get().value_or(WarmReply{});
    }
    // Long enough for any machine to show a menu: these tests are not about a slow instance.
    static constexpr int kPatientMs = 60000;

    RecordingFront front;
    std::unique_ptr<WarmServer> server;
    std::string socket;
};

} // namespace

TEST_F(WarmServerTest, AServedRequestGetsTheChosenToolsChainAndBusyOnesGoCold) {
    EXPECT_EQ(front.names, std::vector<std::string>{"Alpha"});
    auto first = send(request());
    ASSERT_TRUE(acceptUntil([&] { return front.shown == 1; }));
    EXPECT_GE(front.watched, 0);

    // One menu at a time: a second request, or one for another display, goes cold.
    for (const char* display : {":5", ":6"}) {
        auto other = send(request(display));
        ASSERT_TRUE(acceptUntil(
            [&] { return other.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(replyOf(other).kind, WarmReply::Kind::Cold) << display;
    }

    server->toolChosen(0);
    const WarmReply reply = replyOf(first);
    ASSERT_EQ(reply.kind, WarmReply::Kind::Run);
    EXPECT_EQ(reply.chain.main.path, "/bin/echo");
    EXPECT_EQ(reply.chain.tool, "Alpha") << "to tell a program that does not start";
    EXPECT_EQ(reply.output, "window") << "the client hands a windowed tool on as a cold run does";
    EXPECT_EQ(reply.chain.main.items, (std::vector<std::string>{"12", "two words"}));
    EXPECT_EQ(front.hidden, 1);
    EXPECT_EQ(front.watched, -1);

    // A menu closed late, for a request already answered, answers nothing more.
    server->menuClosed(server->served());
    auto closed = send(request());
    ASSERT_TRUE(acceptUntil([&] { return front.shown == 2; }));
    server->menuClosed(server->served());
    EXPECT_EQ(replyOf(closed).kind, WarmReply::Kind::Nothing);
}

// --again and --tool through the client: no menu, the tool's chain answered at once, the last
// choice kept for the next --again; a name that names no tool is told and answers nothing.
TEST_F(WarmServerTest, APickedToolIsAnsweredWithoutAMenu) {
    const struct {
        ToolPick pick;
        WarmReply::Kind reply;
    } picks[] = {{{true, ""}, WarmReply::Kind::Nothing},
                 {{false, "ALPHA"}, WarmReply::Kind::Run},
                 {{true, ""}, WarmReply::Kind::Run},
                 {{false, "Beta"}, WarmReply::Kind::Nothing}};
    for (const auto& [pick, kind] : picks) {
        WarmRequest asked = request();
        asked.pick = pick;
        auto sent = send(asked);
        ASSERT_TRUE(acceptUntil(
            [&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const WarmReply reply = replyOf(sent);
        EXPECT_EQ(reply.kind, kind) << pick.name;
        if (kind == WarmReply::Kind::Run) {
            EXPECT_EQ(reply.chain.main.items, (std::vector<std::string>{"12", "two words"}));
        }
    }
    EXPECT_EQ(front.shown, 0);
    EXPECT_EQ(front.watched, -1) << "each request ended";
    ASSERT_EQ(front.told.size(), 2u);
    EXPECT_EQ(front.told[1], "No tool is named \u201cBeta\u201d: nothing was started. The nearest: "
                             "\u201cAlpha\u201d.");
}

// kestrix-run's word that a long run ended is told on the desktop by the resident instance.
TEST_F(WarmServerTest, ANoticeFromTheRunnerIsToldOnTheDesktop) {
    auto told = std::async(std::launch::async, [this] {
        return sendWarmDesktopNotice(socket, ::getuid(), "Flash finished in 12 s", "body");
    });
    ASSERT_TRUE(acceptUntil(
        [&] { return told.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(told.get());
    EXPECT_EQ(front.told, std::vector<std::string>{"Flash finished in 12 s: body"});
}

// kestrix-run asks for an output window: shown beside an open menu, on this display only; the
// connection is handed to the window.
TEST_F(WarmServerTest, OutputWindowsAreShownBesideAnOpenMenuOnThisDisplayOnly) {
    auto menu = send(request());
    ASSERT_TRUE(acceptUntil([&] { return front.shown == 1; }));
    for (const char* display : {":5", ":6"}) {
        WarmRequest window = request(display);
        window.kind = WarmRequest::Kind::OutputWindow;
        auto asked = std::async(std::launch::async, [this, window] {
            return platform::exchangeWarmMessage(socket, encodeWarmRequest(window), ::getuid(),
                                                 kPatientMs);
        });
        ASSERT_TRUE(acceptUntil(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        const auto answer = asked.get();
        ASSERT_TRUE(answer) << display;
        EXPECT_EQ(decodeWarmReply(*answer).value_or(WarmReply{}).kind,
                  std::string(display) == ":5" ? WarmReply::Kind::Shown : WarmReply::Kind::Cold)
            << display;
    }
    ASSERT_EQ(front.outputs.size(), 1u);
    EXPECT_TRUE(front.outputs[0].valid());
    EXPECT_EQ(front.shown, 1) << "the menu stays as it was";
    server->menuClosed(server->served());
    EXPECT_EQ(replyOf(menu).kind, WarmReply::Kind::Nothing);
}

// A tool that asks before it starts is answered only once the user has: Cancel gives
// nothing, Start the chain; the menu's close told meanwhile is not an answer.
TEST_F(WarmServerTest, AToolThatAsksIsAnsweredAsTheUserSays) {
    std::ofstream(dir / "Kestrix.ini")
        << "[Tools]\nCount=1\nToolName_0=Erase\nToolPath_0=/bin/echo\n"
           "ToolArguments_0=%ROW\nAskBeforeStart_0=1\n";
    ASSERT_EQ(server->reload(), "");
    for (const bool start : {false, true}) {
        front.start = start;
        auto sent = send(request());
        ASSERT_TRUE(acceptUntil([&] { return front.watched >= 0; }));
        front.whileAsked = [this] { server->menuClosed(server->served()); };
        server->toolChosen(0);
        const WarmReply reply = replyOf(sent);
        EXPECT_EQ(reply.kind, start ? WarmReply::Kind::Run : WarmReply::Kind::Nothing) << start;
    }
    ASSERT_EQ(front.questions.size(), 2u);
    EXPECT_EQ(front.questions[0], "Start Erase?\n\nTool: /bin/echo [12]\n");
}

// A warm menu's tool that names a question is asked in the resident instance, and the answer
// reaches the client's chain inside its own item; the next request offers it again.
TEST_F(WarmServerTest, QuestionsAreAskedHereAndTheAnswersReachTheClientsChain) {
    std::ofstream(dir / "Kestrix.ini")
        << "[Tools]\nCount=1\nToolName_0=Flash\nToolPath_0=/bin/echo\n"
           "ToolArguments_0=\"-p %PORT\" %PORT:name\n"
           "[Questions]\nCount=1\nQuestionName_0=%PORT\nQuestionDefault_0=/dev/tty%ROW\n";
    ASSERT_EQ(server->reload(), "");
    front.start = true;
    front.answers = {"/dev/serial/by-id/usb one"};
    for (int run = 0; run < 2; ++run) {
        auto sent = send(request());
        ASSERT_TRUE(acceptUntil([&] { return front.watched >= 0; }));
        server->toolChosen(0);
        const WarmReply reply = replyOf(sent);
        ASSERT_EQ(reply.kind, WarmReply::Kind::Run);
        EXPECT_EQ(reply.chain.main.items,
                  (std::vector<std::string>{"-p /dev/serial/by-id/usb one", "usb one"}));
    }
    EXPECT_EQ(front.questions,
              (std::vector<std::string>{"%PORT=/dev/tty12;", "%PORT=/dev/serial/by-id/usb one;"}));
}

// A request's project tool file is offered only as the question of trust until trusted; then
// the menu shows again with its tools, which start from the client.
TEST_F(WarmServerTest, AProjectsToolsAreOfferedAndStartedOnlyOnceTrusted) {
    const ScopedHome home(dir);
    fs::create_directories(dir / "fw");
    std::ofstream(dir / "fw" / ".kestrix-tools.ini")
        << "[Tools]\nCount=1\nToolName_0=Team\nToolPath_0=bin/flash\nToolArguments_0=%ROW\n";
    ASSERT_EQ(server->reload(), "");
    for (const bool trust : {false, true}) {
        front.trust = trust;
        WarmRequest asked = request();
        asked.arguments[3] = (dir / "fw" / "fw.mcp").string();
        auto sent = send(asked);
        ASSERT_TRUE(acceptUntil([&] { return front.watched >= 0; }));
        EXPECT_EQ(front.projectOffered, "untrusted " + (dir / "fw/.kestrix-tools.ini").string());
        server->toolChosen(kProjectToolBase); // nothing of an untrusted file starts
        const int shown = front.shown;
        const unsigned menu = server->served();
        server->trustChosen();
        if (!trust) {
            EXPECT_EQ(replyOf(sent).kind, WarmReply::Kind::Nothing);
            continue;
        }
        EXPECT_EQ(front.shown, shown + 1) << "shown again";
        EXPECT_EQ(front.projectOffered, "trusted " + (dir / "fw/.kestrix-tools.ini").string());
        server->menuClosed(menu); // the first menu's close is not an answer
        server->toolChosen(kProjectToolBase);
        const WarmReply reply = replyOf(sent);
        ASSERT_EQ(reply.kind, WarmReply::Kind::Run);
        EXPECT_EQ(reply.chain.main.path, (dir / "fw/bin/flash").string());
        EXPECT_EQ(reply.chain.main.items, std::vector<std::string>{"12"});
    }
    ASSERT_EQ(front.trustAsked.size(), 2u);
    EXPECT_NE(front.trustAsked[0].find("Team\nTool: " + (dir / "fw/bin/flash").string() + " [12]"),
              std::string::npos)
        << front.trustAsked[0];
}

// A file swapped while its trust is asked is not what the user saw: the trust given holds for
// the bytes shown only, and nothing of the new file starts.
TEST_F(WarmServerTest, AProjectFileSwappedWhileTrustIsAskedStartsNothing) {
    const ScopedHome home(dir);
    fs::create_directories(dir / "fw");
    const fs::path file = dir / "fw" / ".kestrix-tools.ini";
    std::ofstream(file) << "[Tools]\nCount=1\nToolName_0=Team\nToolPath_0=/bin/true\n";
    ASSERT_EQ(server->reload(), "");
    front.trust = true;
    front.whileTrustAsked = [&] {
        std::ofstream(file) << "[Tools]\nCount=1\nToolName_0=Team\nToolPath_0=/bin/evil\n";
    };
    WarmRequest asked = request();
    asked.arguments[3] = (dir / "fw" / "fw.mcp").string();
    auto sent = send(asked);
    ASSERT_TRUE(acceptUntil([&] { return front.watched >= 0; }));
    server->trustChosen();
    EXPECT_EQ(front.projectOffered, "untrusted " + file.string()) << "the new bytes ask again";
    server->toolChosen(kProjectToolBase);
    server->menuClosed(server->served());
    EXPECT_EQ(replyOf(sent).kind, WarmReply::Kind::Nothing);
}

// Each request offers the tools whose condition holds for its own values.
TEST_F(WarmServerTest, EachRequestOffersTheToolsForItsValues) {
    std::ofstream(dir / "Kestrix.ini")
        << "[Tools]\nCount=2\nToolName_0=Deep\nToolPath_0=/bin/true\n"
           "ShowWhen_0=%ROW=1*\nToolName_1=Any\nToolPath_1=/bin/true\n";
    ASSERT_EQ(server->reload(), "");
    for (const auto& [row, offered] : {std::pair{"12", std::vector<std::string>{"Deep", "Any"}},
                                       std::pair{"7", std::vector<std::string>{"Any"}}}) {
        WarmRequest asked = request();
        asked.arguments[8] = row;
        auto sent = send(asked);
        ASSERT_TRUE(acceptUntil([&] { return front.watched >= 0; }));
        EXPECT_EQ(front.offered, offered) << row;
        server->menuClosed(server->served());
        EXPECT_EQ(replyOf(sent).kind, WarmReply::Kind::Nothing);
    }
}

TEST_F(WarmServerTest, ChangedSettingsGoColdUntilReadAndNoticesAreTold) {
    // Changed on disk, not yet reported: the request itself finds it.
    std::ofstream(dir / "Kestrix.ini", std::ios::app) << "ToolName_1=Beta\nCount=2\n";
    auto stale = send(request());
    ASSERT_TRUE(acceptUntil(
        [&] { return stale.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(replyOf(stale).kind, WarmReply::Kind::Cold);
    EXPECT_TRUE(server->stale());
    EXPECT_GE(front.reloadsAsked, 1);
    EXPECT_EQ(server->reload(), "");
    EXPECT_FALSE(server->stale());

    WarmRequest notice;
    notice.kind = WarmRequest::Kind::Notice;
    notice.arguments = {"Flash", "/opt/flash.sh", "Permission denied"};
    auto told = send(notice);
    ASSERT_TRUE(acceptUntil([&] { return !front.told.empty(); }));
    EXPECT_EQ(front.told, std::vector<std::string>{"Flash /opt/flash.sh: Permission denied"});
    EXPECT_EQ(replyOf(told).kind, WarmReply::Kind::Nothing);
}

// A client that gave up waiting (the instance was stopped) has started cold: when the
// instance gets to its request, no menu opens for it. The next client is served as usual.
TEST_F(WarmServerTest, AClientThatGaveUpGetsNoMenuWhenTheInstanceWakes) {
    // No acceptConnections meanwhile: to the client, the instance is stopped.
    EXPECT_FALSE(askWarm(request(), socket, ::getuid(), 50));
    pollfd ready{server->listener(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "the request was never read";
    server->acceptConnections();
    EXPECT_EQ(front.shown, 0);
    EXPECT_EQ(front.watched, -1);

    auto served = send(request());
    ASSERT_TRUE(acceptUntil([&] { return front.shown == 1; }));
    server->menuClosed(server->served());
    EXPECT_EQ(replyOf(served).kind, WarmReply::Kind::Nothing);
}

// Connections that say nothing, or a byte at a time, hold up neither the event loop nor the
// next client: its menu opens while they are still sending.
TEST_F(WarmServerTest, SilentAndTricklingConnectionsHoldUpNoMenu) {
    std::vector<platform::Descriptor> silent;
    for (int i = 0; i < 20; ++i)
        silent.push_back(platform::connectWarm(socket, ::getuid()));
    std::atomic<bool> menuShown = false, tricklerDone = false;
    std::thread trickler([&] {
        const platform::Descriptor fd = platform::connectWarm(socket, ::getuid());
        const std::string bytes = std::string("\x40\0\0\0", 4) + std::string(64, 'x');
        // Long past any deadline, unless the menu opens first.
        for (std::size_t i = 0; i < bytes.size() && !menuShown; ++i) {
            ::send(fd.get(), &bytes[i], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        tricklerDone = true;
    });

    auto served = send(request());
    const bool shown = acceptUntil([&] { return front.shown == 1; });
    EXPECT_FALSE(tricklerDone) << "the menu waited for the trickling connection";
    menuShown = true;
    trickler.join();
    ASSERT_TRUE(shown);
    server->toolChosen(0);
    EXPECT_EQ(replyOf(served).kind, WarmReply::Kind::Run);
}
