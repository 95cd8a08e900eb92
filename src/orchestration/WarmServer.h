#pragma once

#include "core/LaunchChain.h"
#include "core/OutputRun.h"
#include "core/Questions.h"
#include "core/StoragePlaces.h"
#include "core/ToolTable.h"
#include "core/WinePaths.h"
#include "orchestration/MenuSession.h"
#include "orchestration/ProjectToolsFile.h"
#include "orchestration/SettingsStore.h"
#include "platform/Descriptor.h"
#include "platform/Files.h"
#include "platform/WarmChannel.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrix {

class ToolStart;
class LaunchContext;
struct WarmReply;
struct WarmRequest;

// What the warm server needs from the program that shows its menu and runs its events.
class WarmFront {
public:
    virtual ~WarmFront() = default;
    // The list was read: the menu is built again for `tools`, its entries enabled as `wine`
    // finds their programs (a program named by one of `questions` is known only once asked).
    virtual void rebuild(const ToolTable& tools, const std::vector<Question>& questions,
                         const WineContext& wine) = 0;
    // Only the entries' enabled state changes, for a request under another Wine context.
    virtual void enableFor(const ToolTable& tools, const WineContext& wine) = 0;
    // Only the tools whose "show when" condition holds for a request's values are offered
    // (macro i stands for arguments[i + 1]).
    virtual void offerFor(const ToolTable& tools, const std::vector<std::string>& macros,
                          const std::vector<std::string>& arguments) = 0;
    // Shows the menu for the request being served, or hides it (answered, or its client
    // gone). The user's choice comes back as toolChosen, configureChosen or menuClosed.
    virtual void showMenu() = 0;
    virtual void hideMenu() = 0;
    // Calls clientActivity whenever `fd` (the request being served) becomes readable, until
    // unwatchClient.
    virtual void watchClient(int fd) = 0;
    virtual void unwatchClient() = 0;
    // Calls reload once a burst of settings events has settled.
    virtual void reloadSoon() = 0;
    // A program of a tool that kestrix-client could not start, told on the desktop.
    virtual void tellStartFailure(const StartFailure& failure) = 0;
    // A word on the desktop: why a tool asked for without a menu did not start, or that a
    // long run whose window opens only on a failure has finished, with the tool's picture
    // file ("" Kestrix's icon).
    virtual void tellNotice(const std::string& summary, const std::string& body,
                            const std::string& picture) = 0;
    // Whether Shift is held now: a tool started without a menu then asks its questions again.
    virtual bool shiftHeld() const = 0;
    // A client asked the resident instance to end.
    virtual void quit() = 0;
    // kestrix-run's connection, which from now on carries a run for an output window to show.
    virtual void showOutput(platform::Descriptor channel) = 0;
    // The project tool file a request's values name, offered after the user's tools (or the
    // entry that asks to trust it); nothing takes it away.
    virtual void offerProject(const ProjectTools* project, const WineContext& wine,
                              const std::vector<std::string>& macros,
                              const std::vector<std::string>& arguments) = 0;
    // The tools chosen last, offered first (see MenuSession::recentTools); told only while the
    // option is on, after offerProject. A rebuild takes them away.
    virtual void offerRecent(const std::vector<int>& toolNumbers) { (void)toolNumbers; }
    // Whether the user trusts a project's tool file (see trustQuestion); meanwhile the menu's
    // close is not an answer.
    virtual bool askTrust(const TrustQuestion& question) = 0;
    // A chosen tool asks before it starts (see ToolStart): its questions and last look are
    // asked; the answers when it may start, nothing when the user said no. The menu's own
    // close may be told meanwhile: it is not an answer.
    virtual std::optional<std::vector<std::string>> askToStart(const ToolStart& start) = 0;
    // A port the tool is to use is held by another program: whether to start anyway; the
    // menu's own close meanwhile is not an answer.
    virtual bool askStartAnyway(const std::string& why) = 0;
};

// The resident instance's side of the warm start, without a window: it holds the tool list
// as last read, decides for each request of kestrix-client whether it can be served (this
// display, no menu open, settings not changed since they were read) or must go cold, and
// answers a served request with the chosen tool's resolved chain, "configure" or nothing.
// The way from a chosen entry to that chain is the menu session's, as in the cold run; this
// is its front, which replies to the client instead of starting the tool.
// The summary of the notice that a tool asked for without a menu did not start.
inline constexpr const char* kUnstartedSummary = "Kestrix started no tool";

class WarmServer : private MenuFront {
public:
    // The projects whose values are kept, the last first, and offered to the menu at the
    // start (see offerKeptProjects).
    static constexpr int kProjectsKept = 3;

    // `display`: the X display this instance serves; `expected`: the Wine context the menu is
    // first enabled for (the instance's own, which requests most likely share: a request
    // under another one re-tests every tool's program).
    WarmServer(StoragePlaces places, std::string display, WineContext expected, WarmFront& front);

    // Takes the lock for this user and display and listens; false with the reason when
    // another instance serves or no socket can be made. The settings are read by reload.
    bool start(std::string& why);
    // What the front watches: acceptConnections when it is readable. Requests are read off
    // the caller's thread, so no connection ever holds up the menu or the event loop.
    int listener() const;
    std::string settingsPath() const { return settings_.path(); }

    void acceptConnections();
    // The client of the request being served sent something or hung up: it has ended.
    void clientActivity();
    // The user's choice in the menu shown for request number `request` (see served()).
    void toolChosen(int toolNumber);
    void configureChosen();
    // The entry that asks to trust the request's project tool file: asked; trusted, the menu
    // is shown again with its tools, else the request ends with nothing.
    void trustChosen();
    void menuClosed(unsigned request);

    // The settings changed on disk: requests go cold until they have been read again.
    void settingsChanged();
    // settingsChanged when the settings file is no longer the one read; for a change in its
    // folder, which also holds files that are not settings (the state file, the project tools'
    // icons), and before each request.
    void checkSettingsFile();
    // Reads the settings and rebuilds the menu, unless a menu is open (then later); the
    // reason when they could not be read (requests then go cold), else nothing.
    std::string reload();
    bool stale() const { return stale_; }
    // Menus shown so far (a request's, and its menu shown again once a project file is
    // trusted); a menu's close counts only for the menu it was shown as.
    unsigned served() const { return served_; }

private:
    // One connection and the message it brought: a notice, a quit, an output window or a menu.
    void handleArrival(platform::Descriptor connection, const std::string& bytes);
    void serve(const WarmRequest& request);
    // The request's values: its Wine context and the menu's entries for them.
    LaunchContext takeValues(const WarmRequest& request);
    // The request's values: the macro table with the user's macros, under its Wine context.
    LaunchContext requestContext() const;
    void answer(const WarmReply& reply);
    // The project tool files of the values the last menus named a project with (kept in the
    // state file, up to kProjectsKept), offered to the menu before its first request, the last
    // one last, so that a resident started at login has those project menus laid out too; and
    // those values kept when a request names another project.
    void offerKeptProjects();
    void rememberProjectValues(const std::vector<std::string>& values);

    void offerProject(const ProjectTools* project, const LaunchContext& context) override;
    void showMenuAgain() override;
    bool askTrust(const TrustQuestion& question) override;
    std::optional<std::vector<std::string>> askToStart(const ToolStart& start) override;
    bool askStartAnyway(const std::string& why) override;
    // What the front answers to a question, asked with deciding_ set: the menu's close while
    // the question is open is no answer to the client.
    template <class Ask> auto deciding(Ask ask) {
        deciding_ = true;
        struct Asked {
            bool& flag;
            ~Asked() { flag = false; }
        } asked{deciding_};
        return ask();
    }
    void tellUnstarted(const std::string& why) override {
        front_.tellNotice(kUnstartedSummary, why, {});
    }
    bool stillWanted() const override { return client_.valid() && !answered_; }
    void report(const std::string& failure) override;
    void startTool(const ToolRow& row, const ProgramMacros& macros,
                   const std::string& picture) override;
    void startNothing() override;
    void endRequest();

    StoragePlaces places_;
    std::string display_;
    WarmFront& front_;
    SettingsStore settings_;
    ToolTable tools_;
    std::vector<std::string> userMacros_;
    std::vector<Question> questions_;
    MenuSession session_; // of the request being served
    OutputCommands outputCommands_;
    bool recentTools_ = false;
    bool keptProjectsOffered_ = false;
    // The unit and project files of the projects kept, the last first.
    std::vector<std::pair<std::string, std::string>> keptProjects_;
    bool deciding_ = false; // a chosen tool's questions are open
    bool stale_ = true;
    // The settings file as the menu was built from it: a request finding it otherwise goes
    // cold, even before the change has been reported.
    std::optional<platform::FileStatus> loadedFile_;
    std::optional<WineContext> enabledFor_;

    platform::Descriptor lock_;
    std::unique_ptr<platform::WarmInbox> inbox_;
    // The one request being served, if any.
    platform::Descriptor client_;
    std::vector<std::string> arguments_;
    WineContext wine_;
    bool answered_ = false;
    unsigned served_ = 0;
};

} // namespace kestrix
