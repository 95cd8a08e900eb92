#pragma once

#include "core/LaunchChain.h"
#include "core/StartRequest.h"
#include "core/ToolTableFwd.h"
#include "orchestration/ProjectToolsFile.h"
#include "platform/Devices.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrix {

class LaunchContext;
class ToolStart;

// What a menu session needs of whoever shows its menu: the pop-up run, or the resident
// instance serving a client.
class MenuFront {
public:
    virtual ~MenuFront() = default;
    // The project tool file found for the menu's values (null: none), offered after the
    // user's tools: its tools once trusted, else the entry that asks for that trust.
    virtual void offerProject(const ProjectTools* project, const LaunchContext& context) = 0;
    // The menu once more, now with the project's tools the user has just trusted.
    virtual void showMenuAgain() = 0;
    // Whether the user trusts a project's tool file (see trustQuestion).
    virtual bool askTrust(const TrustQuestion& question) = 0;
    // A chosen tool asks before it starts (see ToolStart): its answers when it may start,
    // nothing when the user said no.
    virtual std::optional<std::vector<std::string>> askToStart(const ToolStart& start) = 0;
    // A port the tool is to use is held by another program (`why` says which and by whom):
    // whether to start anyway.
    virtual bool askStartAnyway(const std::string& why) = 0;
    // Whether the menu's answer is still awaited after a question (a warm client may have
    // given up meanwhile); when not, nothing more is done.
    virtual bool stillWanted() const { return true; }
    // A failure the user should know of (the trust could not be kept).
    virtual void report(const std::string& failure) = 0;
    // Why a tool started without a menu (--again, --tool) did not start, told on the desktop
    // since there is no window to say it in.
    virtual void tellUnstarted(const std::string& why) = 0;
    // The chosen tool with its answers put in: started, or handed to whoever starts it, with
    // its picture for a word on the desktop (see ResolvedChain::picture).
    virtual void startTool(const ToolRow& row, const ProgramMacros& macros,
                           const std::string& picture) = 0;
    // The user said no (to a question, to trust): nothing starts.
    virtual void startNothing() = 0;
};

// One menu's way from a chosen entry to a started tool, the same for the cold pop-up run and
// the warm resident: the row an entry names (the user's, or a trusted project's), the
// project tool file of the menu's values and the user's trust in it, the tool's questions
// and the answers remembered. Only what shows a window or starts a program is the front's.
class MenuSession {
public:
    // `stateFile`: where trust and answers are remembered ("" nowhere); `cacheFolder`: whose
    // icon cache shows the tools ("" none).
    MenuSession(MenuFront& front, std::string stateFile, std::string cacheFolder = {});

    // For each new menu: the project tool file these values name, read afresh (the trust
    // holds for the bytes read, so a file changed since asks again), offered by the front.
    void readProject(const LaunchContext& context);
    const ProjectTools* project() const { return project_ ? &*project_ : nullptr; }

    // The entry numbered `toolNumber` of a menu of `own` (and the project's tools) was chosen,
    // with `context`'s values and questions. A number that names no row starts nothing and
    // tells the front nothing; the row is copied first, as the list may change while the
    // questions are open.
    void toolChosen(int toolNumber, const ToolTable& own, const LaunchContext& context);
    // Without a menu (--again, --tool): the tool `pick` names among `own` and the project's,
    // started with `context`'s values. Its questions are not asked again: their last answers
    // (or defaults) are used, unless `askQuestions` (Shift held) or the tool asks before it
    // starts. A pick that names no tool starts nothing and is told (tellUnstarted), never
    // another tool. Call readProject first.
    void startPicked(const ToolPick& pick, const ToolTable& own, const LaunchContext& context,
                     bool askQuestions);

    // The tools of the last choices (see recentChoices) that are still there for this menu, as
    // its tool numbers, the last first: a project's only while its file is the one read and
    // trusted. Call readProject first.
    std::vector<int> recentTools(const ToolTable& own) const;

    // The entry that asks to trust the project's file: asked; trusted, the file is read again
    // and the menu shown again; else nothing starts. Nothing happens for a file that is
    // missing or trusted already.
    void trustChosen(const LaunchContext& context);

    // Where serial ports and the processes that hold them are looked for.
    void setDeviceRoots(platform::DeviceRoots roots) { roots_ = std::move(roots); }

private:
    // The row of `toolNumber` on its way: asked (when `ask`), its ports checked for programs
    // that hold them, remembered as the last choice, started.
    void start(int toolNumber, const ToolRow& row, const LaunchContext& context, bool ask);
    // After a question on the way: whether the start goes on, given the user's `yes`; a no
    // starts nothing, and nothing at all is done once the menu's answer is no longer awaited.
    bool goesOn(bool yes);

    MenuFront& front_;
    std::string stateFile_;
    std::string cacheFolder_;
    std::optional<ProjectTools> project_;
    platform::DeviceRoots roots_ = platform::deviceRoots();
};

} // namespace kestrix
