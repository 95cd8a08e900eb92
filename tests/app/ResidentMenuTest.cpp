#include "app/ResidentMenu.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "core/ProjectTools.h"
#include "core/Sha256.h"
#include "core/WarmProtocol.h"
#include "orchestration/WarmClient.h"
#include "platform/WarmChannel.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix;

namespace {

// A resident instance on the test's own runtime folder, asked the way kestrix-client asks,
// from another thread, while this one runs the instance's events.
class ResidentMenuTest : public TempFolderTest {
protected:
    // The order matters: the runtime folder and the settings file must be in place before start(),
    // and the socket path is computed from that same runtime folder afterwards.
    void SetUp() override {
        TempFolderTest::SetUp();
        usePrivateRuntimeFolder(dir / "run");
        writeSettings("Alpha");
        resident = std::make_unique<ResidentMenu>(
            StoragePlaces{dir.string() + "/", dir.string() + "/", false, dir.string() + "/"}, ":5",
            WineContext{});
        // Stands in for showing the menu: it counts the call and hands the menu to onPopup if a
        // test set one. Without onPopup the request stays unanswered, which the busy test relies
        // on.
        resident->setPopupMenu([this](QWidget* menu, QPoint) {
            ++popups;
            if (onPopup)
                onPopup(static_cast<QMenu*>(menu));
        });
        std::string why;
        ASSERT_TRUE(resident->start(why)) << why;
        socket = platform::warmSocketPath(*platform::warmFolder(false), ":5");
    }
    // The instance goes first, before the environment variable is unset and the base class's
    // TearDown runs.
    void TearDown() override {
        resident.reset();
        unsetenv("XDG_RUNTIME_DIR");
        TempFolderTest::TearDown();
    }

    // Writes under another name and renames it into place, so the instance finds either the old or
    // the new settings, not a half-written file.
    void writeSettings(const std::string& name) {
        std::ofstream(dir / "Kestrix.new")
            << "[Tools]\nCount=1\nToolName_0=" << name
            << "\nToolPath_0=/bin/echo\nToolArguments_0=%ROW " << name << "\n";
        fs::rename(dir / "Kestrix.new", dir / "Kestrix.ini");
    }

    // Builds a client's argument list with the program name at index 0. The last one, "12", is
    // what %ROW in the tool's arguments becomes. A null display leaves DISPLAY out of the
    // environment altogether.
    WarmRequest request(const char* display = ":5") const {
        WarmRequest r;
        r.arguments = {"/usr/bin/kestrix-client", "a.hex", "", "", "", "", "PIC", "", "12"};
        if (display)
            r.environment.emplace_back("DISPLAY", display);
        return r;
    }

    // The reply, or nothing when the exchange failed.
    std::optional<WarmReply> ask(const WarmRequest& r, uid_t user = ::getuid()) {
        // Patient: a slow machine's first menu is not what these tests are about.
        auto reply =
            std::async(std::launch::async, [&] { return askWarm(r, socket, user, 60000); });
        // The instance lives on this thread, so its events must keep running while askWarm blocks
        // on the other one; a plain get() here would leave the request unserved until the timeout.
        while (reply.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return reply.get();
    }

    // Runs events for roughly ms milliseconds in steps of 5, so the default 150 makes 30 rounds.
    void settle(int ms = 150) {
        for (int i = 0; i < ms / 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }

    std::unique_ptr<ResidentMenu> resident;
    std::string socket;
    int popups = 0;
    std::function<void(QMenu*)> onPopup;
};

} // namespace

TEST_F(ResidentMenuTest, TheChosenToolComesBackAsItsResolvedChain) {
    // Two fixed entries come first, so the single tool of the settings sits at index 2.
    onPopup = [](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[2]->text(), "Alpha");
        menu->actions()[2]->trigger();
    };
    const auto reply = ask(request());
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, WarmReply::Kind::Run);
    EXPECT_EQ(reply->chain.main.path, "/bin/echo");
    EXPECT_EQ(reply->chain.main.items, (std::vector<std::string>{"12", "Alpha"}));

    onPopup = [](QMenu* menu) { menu->actions()[0]->trigger(); };
    EXPECT_EQ(ask(request())->kind, WarmReply::Kind::Configure);
    onPopup = [](QMenu* menu) { // Escape
        menu->show();
        menu->hide();
    };
    EXPECT_EQ(ask(request())->kind, WarmReply::Kind::Nothing);
    // Three requests, three popups: a choice, the configuration entry and a dismissal each took
    // one menu.
    EXPECT_EQ(popups, 3);
}

TEST_F(ResidentMenuTest, WhatCannotBeServedAtOnceGoesCold) {
    // The instance was built for ":5", so ":6" does not match it.
    EXPECT_EQ(ask(request(":6"))->kind, WarmReply::Kind::Cold) << "another display";
    EXPECT_EQ(ask(request(nullptr))->kind, WarmReply::Kind::Cold) << "no display";
    EXPECT_FALSE(ask(request(), ::getuid() + 1)) << "a peer of another user is refused";
    EXPECT_EQ(popups, 0);

    // A settings file changed and not yet read: cold, however soon the request comes.
    writeSettings("Beta");
    EXPECT_EQ(ask(request())->kind, WarmReply::Kind::Cold);
    // Gives the instance time to read the new file; after that it is no longer stale and may serve
    // a menu again.
    settle();
    EXPECT_FALSE(resident->stale());
    onPopup = [](QMenu* menu) {
        EXPECT_EQ(menu->actions()[2]->text(), "Beta") << "never the old list";
        menu->show();
        menu->hide();
    };
    EXPECT_EQ(ask(request())->kind, WarmReply::Kind::Nothing);
}

TEST_F(ResidentMenuTest, OneMenuAtATimeAndAClientThatDiesClosesIt) {
    // The first client's menu stays open; its socket is the client.
    const int first = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The zeroed structure and the copy limit of one byte less than the array keep the path
    // null-terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(first, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(platform::writeWarmMessage(first, encodeWarmRequest(request())));
    // At most 100 rounds of about 10 ms, so the wait gives up after roughly a second.
    for (int i = 0; i < 100 && popups == 0; ++i)
        settle(10);
    ASSERT_EQ(popups, 1);
    EXPECT_EQ(ask(request())->kind, WarmReply::Kind::Cold) << "busy";

    // The fixture's hook does not show the menu, so it is shown by hand; otherwise the wait below
    // would end at once and prove nothing about the closed socket.
    resident->menu()->show();
    ::close(first);
    for (int i = 0; i < 100 && resident->menu()->isVisible(); ++i)
        settle(10);
    EXPECT_FALSE(resident->menu()->isVisible());
    onPopup = [](QMenu* menu) {
        menu->show();
        menu->hide();
    };
    EXPECT_EQ(ask(request())->kind, WarmReply::Kind::Nothing) << "free again";
}

TEST_F(ResidentMenuTest, AQuitRequestEndsTheInstanceAndASecondOneIsRefused) {
    // Same folders and display as the fixture's running instance, so start() must fail and say
    // why.
    ResidentMenu second(StoragePlaces{dir.string() + "/", dir.string() + "/"}, ":5", WineContext{});
    std::string why;
    EXPECT_FALSE(second.start(why));
    EXPECT_NE(why.find("another resident"), std::string::npos) << why;
    // The spy must exist before the request is sent, or the signal would go uncounted.
    QSignalSpy quit(resident.get(), &ResidentMenu::quitRequested);
    WarmRequest r;
    r.kind = WarmRequest::Kind::Quit;
    EXPECT_EQ(ask(r)->kind, WarmReply::Kind::Nothing);
    EXPECT_EQ(quit.count(), 1);
}

// An unchanged project file keeps its entries from request to request (a menu whose entries
// change lays them all out again), while each request's values still decide which apply. What
// is written beside the settings (trust, the project tools' icons) does not make the next
// request go cold.
TEST_F(ResidentMenuTest, AnUnchangedProjectKeepsItsEntriesAndEachRequestItsConditions) {
    const fs::path project = dir / "proj";
    fs::create_directories(project);
    const std::string tools = "[Tools]\nCount=2\nToolName_0=Team\nToolPath_0=/bin/true\n"
                              "ToolName_1=PIC18 only\nToolPath_1=/bin/true\n"
                              "ShowWhen_1=%CHIP_NAME=PIC18*\n";
    std::ofstream(project / ".kestrix-tools.ini") << tools;
    IniFile trust;
    // Trust is tied to the hash of the file's exact text, so the string hashed here must be the
    // one written to the project file.
    trustProjectTools(trust, (project / ".kestrix-tools.ini").string(), sha256Hex(tools));
    std::ofstream(dir / "KestrixState.ini") << trust.toText();
    // Index 3 carries the project file and index 6 the chip name that ShowWhen_1 is compared with:
    // "PIC18F4550" matches PIC18*, "dsPIC33" does not.
    const auto requestFor = [&](const char* chip) {
        WarmRequest r = request();
        r.arguments[3] = (project / "p.mcp").string();
        r.arguments[6] = chip;
        return r;
    };
    std::vector<QList<QAction*>> seen;
    onPopup = [&](QMenu* menu) {
        seen.push_back(menu->actions());
        menu->show();
        menu->hide();
    };
    ask(requestFor("PIC18F4550"));
    ask(requestFor("dsPIC33"));
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].size(), 6);
    EXPECT_EQ(seen[0][4]->text(), "Team");
    // The lists hold pointers, so equality means the very same QAction objects, not just equal
    // texts.
    EXPECT_EQ(seen[1], seen[0]) << "the same entries";
    EXPECT_FALSE(seen[1][5]->isVisible()) << "not for this chip";
    ask(requestFor("PIC18F4550"));
    EXPECT_TRUE(seen[2][5]->isVisible());

    // The added line changes the file's hash, so the recorded trust no longer fits: the two
    // project tools give way to one entry asking for trust, and 6 entries become 5.
    std::ofstream(project / ".kestrix-tools.ini", std::ios::app) << "ToolArguments_0=--erase\n";
    ask(requestFor("PIC18F4550"));
    ASSERT_EQ(seen[3].size(), 5);
    EXPECT_EQ(seen[3][4]->objectName(), "TrustProjectTools") << "changed: asked again";
}

// The project the last menu offered is offered again by a resident instance that starts (at
// login, say) before its first request, so that request finds the menu laid out already.
TEST_F(ResidentMenuTest, ARestartedResidentHasTheLastProjectsEntriesBeforeItsFirstRequest) {
    const fs::path project = dir / "proj";
    fs::create_directories(project);
    const std::string tools = "[Tools]\nCount=1\nToolName_0=Team\nToolPath_0=/bin/true\n";
    std::ofstream(project / ".kestrix-tools.ini") << tools;
    IniFile trust;
    trustProjectTools(trust, (project / ".kestrix-tools.ini").string(), sha256Hex(tools));
    std::ofstream(dir / "KestrixState.ini") << trust.toText();
    WarmRequest named = request();
    named.arguments[3] = (project / "p.mcp").string();
    onPopup = [](QMenu* menu) {
        menu->show();
        menu->hide();
    };
    ask(named);
    EXPECT_EQ(IniFile::parse(slurp(dir / "KestrixState.ini"))
                  .readString("ResidentProject", "ProjectFile", ""),
              (project / "p.mcp").string());

    resident.reset();
    resident = std::make_unique<ResidentMenu>(
        StoragePlaces{dir.string() + "/", dir.string() + "/", false, dir.string() + "/"}, ":5",
        WineContext{});
    QList<QAction*> shown;
    resident->setPopupMenu([&shown](QWidget* menu, QPoint) {
        shown = menu->actions();
        static_cast<QMenu*>(menu)->show();
        static_cast<QMenu*>(menu)->hide();
    });
    std::string why;
    ASSERT_TRUE(resident->start(why)) << why;
    const QList<QAction*> prepared = resident->menu()->actions();
    ASSERT_EQ(prepared.size(), 5) << "the project's section and tool, before any request";
    EXPECT_EQ(prepared[4]->text(), "Team");
    ask(named);
    EXPECT_EQ(shown, prepared) << "the first request kept the entries laid out at the start";
}

// Each project the IDE moves between keeps a menu of its own, laid out once: going back to one
// shows the same menu with the same entries. The user's entries are one set in all of them,
// and the projects kept are prepared by the next instance before its first request.
TEST_F(ResidentMenuTest, EachProjectKeptHasItsOwnMenuAndTheUsersEntriesAreShared) {
    IniFile trust;
    const auto projectNamed = [&](const std::string& name) {
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const std::string tools = "[Tools]\nCount=1\nToolName_0=" + name +
                                  "\nToolPath_0=/bin/true\nToolArguments_0=" + name + "\n";
        std::ofstream(folder / ".kestrix-tools.ini") << tools;
        trustProjectTools(trust, (folder / ".kestrix-tools.ini").string(), sha256Hex(tools));
        std::ofstream(dir / "KestrixState.ini") << trust.toText();
        WarmRequest r = request();
        r.arguments[3] = (folder / "p.mcp").string();
        return r;
    };
    const WarmRequest one = projectNamed("One"), two = projectNamed("Two"),
                      three = projectNamed("Three"), four = projectNamed("Four");
    const auto menusMade = [] {
        int made = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            made += qobject_cast<QMenu*>(window) && window->objectName() == "pmMain";
        return made;
    };
    // Each menu shown, its entries and its last entry's caption (read while it stands).
    std::vector<std::pair<QMenu*, QList<QAction*>>> seen;
    QStringList lastShown;
    onPopup = [&](QMenu* menu) {
        seen.emplace_back(menu, menu->actions());
        lastShown << menu->actions().back()->text();
        menu->show();
        menu->hide();
    };
    const auto last = [&](qsizetype n) { return lastShown.value(n); };
    ask(request());
    settle(50);
    EXPECT_EQ(menusMade(), 1) << "none made ahead while no project is named";
    seen.clear();
    lastShown.clear();

    ask(one);
    settle(50);
    EXPECT_EQ(menusMade(), WarmServer::kProjectsKept + 1) << "once one is, the others made ahead";
    ask(two);
    ask(one);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(last(0), "One");
    EXPECT_EQ(last(1), "Two");
    EXPECT_NE(seen[1].first, seen[0].first) << "a menu of its own";
    EXPECT_EQ(seen[1].second[2], seen[0].second[2]) << "the user's entry is the same in both";
    EXPECT_EQ(seen[2], seen[0]) << "back to the first project: its menu as it was";

    // A tool of the user's added shows in every menu, before each project's entries.
    std::ofstream(dir / "Kestrix.new")
        << "[Tools]\nCount=2\nToolName_0=Alpha\nToolPath_0=/bin/true\nToolArguments_0=A\n"
           "ToolName_1=Beta\nToolPath_1=/bin/true\nToolArguments_1=B\n";
    fs::rename(dir / "Kestrix.new", dir / "Kestrix.ini");
    settle();
    ASSERT_FALSE(resident->stale());
    ask(two);
    ASSERT_EQ(seen.size(), 4u);
    for (QMenu* menu : {seen[0].first, seen[3].first}) {
        ASSERT_EQ(menu->actions().size(), 6);
        EXPECT_EQ(menu->actions()[3]->text(), "Beta");
    }
    EXPECT_EQ(seen[0].first->actions()[5]->text(), "One");
    ask(request()); // no project
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[4].second.size(), 4) << "no project's entries";
    ask(three);
    ask(four);
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(last(6), "Four");
    EXPECT_EQ(seen[6].first, seen[0].first) << "the menu offered least recently: the first's";
    EXPECT_EQ(menusMade(), WarmServer::kProjectsKept + 1) << "none made for a request";

    const IniFile state = IniFile::parse(slurp(dir / "KestrixState.ini"));
    EXPECT_EQ(state.readString("ResidentProject", "ProjectFile", ""), four.arguments[3]);
    EXPECT_EQ(state.readString("ResidentProject", "ProjectFile2", ""), three.arguments[3]);
    EXPECT_EQ(state.readString("ResidentProject", "ProjectFile3", ""), two.arguments[3]);

    // The next instance lays out the three projects' menus before its first request, the
    // last project's offered last.
    resident.reset();
    resident = std::make_unique<ResidentMenu>(
        StoragePlaces{dir.string() + "/", dir.string() + "/", false, dir.string() + "/"}, ":5",
        WineContext{});
    resident->setPopupMenu([this](QWidget* menu, QPoint) { onPopup(static_cast<QMenu*>(menu)); });
    std::string why;
    ASSERT_TRUE(resident->start(why)) << why;
    std::map<QString, std::pair<QMenu*, QList<QAction*>>> prepared;
    settle(50);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->objectName() == "pmMain")
            prepared[menu->actions().back()->text()] = {menu, menu->actions()};
    EXPECT_EQ(resident->menu()->actions().back()->text(), "Four") << "the last project's";
    seen.clear();
    lastShown.clear();
    for (const WarmRequest* r : {&two, &three, &four}) {
        ask(*r);
        const QString name = lastShown.back();
        ASSERT_EQ(prepared.count(name), 1u) << name.toStdString();
        EXPECT_EQ(seen.back(), prepared[name]) << "as laid out at the start";
    }
    EXPECT_EQ(last(0), "Two");
    EXPECT_EQ(last(1), "Three");

    // Chosen from the keyboard in a menu made for a project, the user's entry and the
    // project's start as from the first menu.
    int chosen = 2;
    onPopup = [&](QMenu* menu) {
        menu->show();
        menu->setActiveAction(menu->actions().at(chosen));
        QTest::keyClick(menu, Qt::Key_Return);
    };
    auto reply = ask(two);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, WarmReply::Kind::Run);
    EXPECT_EQ(reply->chain.main.items, std::vector<std::string>{"A"}) << "the user's Alpha";
    chosen = 5;
    reply = ask(two);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, WarmReply::Kind::Run);
    EXPECT_EQ(reply->chain.main.items, std::vector<std::string>{"Two"}) << "the project's";
}

// With the option on, the tools chosen last come first under "Recent", the last one first, and
// start like their own entries; the reply carries the tool's picture from the icon cache.
TEST_F(ResidentMenuTest, TheRecentToolsComeFirstAndStartLikeTheirOwnEntries) {
    std::ofstream(dir / "Kestrix.new")
        << "[Tools]\nCount=2\nToolName_0=Alpha\nToolPath_0=/bin/echo\nToolArguments_0=A\n"
           "ToolHandle_0=11\nToolName_1=Beta\nToolPath_1=/bin/echo\nToolArguments_1=B\n"
           "ToolHandle_1=12\n[Options]\nRecentTools=1\n";
    fs::rename(dir / "Kestrix.new", dir / "Kestrix.ini");
    settle();
    ASSERT_FALSE(resident->stale());
    std::vector<QStringList> shown;
    int chosen = 0;
    onPopup = [&](QMenu* menu) {
        QStringList texts;
        for (QAction* entry : menu->actions())
            texts << (entry->isSeparator() && entry->text().isEmpty() ? "-" : entry->text());
        shown.push_back(texts);
        menu->actions()[chosen]->trigger();
    };
    chosen = 3; // Beta
    auto reply = ask(request());
    ASSERT_TRUE(reply && reply->kind == WarmReply::Kind::Run);
    EXPECT_EQ(reply->chain.picture, dir.string() + "/IconCache/Tool_12_32x32.bmp");
    chosen = 2; // Beta again, from "Recent"
    reply = ask(request());
    ASSERT_TRUE(reply && reply->kind == WarmReply::Kind::Run);
    EXPECT_EQ(reply->chain.main.items, std::vector<std::string>{"B"});
    chosen = 4; // Alpha, below the recent Beta
    ASSERT_EQ(ask(request())->kind, WarmReply::Kind::Run);
    chosen = 0;
    ASSERT_EQ(ask(request())->kind, WarmReply::Kind::Configure);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], (QStringList{"Configure Kestrix", "-", "Alpha", "Beta"}));
    EXPECT_EQ(shown[1], (QStringList{"Configure Kestrix", "Recent", "Beta", "-", "Alpha", "Beta"}));
    EXPECT_EQ(shown[3],
              (QStringList{"Configure Kestrix", "Recent", "Alpha", "Beta", "-", "Alpha", "Beta"}));
}
