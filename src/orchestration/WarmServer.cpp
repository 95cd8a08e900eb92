#include "orchestration/WarmServer.h"

#include "core/WarmProtocol.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/StateFile.h"
#include "orchestration/ToolStart.h"
#include "platform/Files.h"
#include "platform/WarmChannel.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace kestrix {

namespace {

// A request must arrive right after its connection: the client sends it at once.
constexpr int kRequestWaitMs = 500;

bool settingsFileDiffers(const std::optional<platform::FileStatus>& now,
                         const std::optional<platform::FileStatus>& loaded) {
    return now.has_value() != loaded.has_value() ||
           (now && (now->size != loaded->size || now->modifiedNs != loaded->modifiedNs));
}

// Where the state file keeps the values whose project tool files the last menus offered.
const char* const kKeptProjectsSection = "ResidentProject";

// Of the values an IDE passes, those that find a project tool file: the unit and project
// files, the second and third after the program's own path.
std::string valueAt(const std::vector<std::string>& values, std::size_t n) {
    return n < values.size() ? values[n] : std::string();
}
std::pair<std::string, std::string> projectKeyOf(const std::vector<std::string>& values) {
    return {valueAt(values, 2), valueAt(values, 3)};
}

} // namespace

WarmServer::WarmServer(StoragePlaces places, std::string display, WineContext expected,
                       WarmFront& front)
    : places_(std::move(places)), display_(std::move(display)), front_(front), settings_(places_),
      session_(*this, stateFileOf(places_), places_.cacheFolder), wine_(std::move(expected)) {}

bool WarmServer::start(std::string& why) {
    const auto folder = platform::warmFolder(true);
    if (!folder) {
        why = "no private folder in $XDG_RUNTIME_DIR for the socket";
        return false;
    }
    platform::WarmLock lock = platform::lockWarm(platform::warmLockPath(*folder, display_));
    if (!lock.held.valid()) {
        why = lock.heldElsewhere ? "another resident Kestrix serves display " + display_ : lock.why;
        return false;
    }
    lock_ = std::move(lock.held);
    platform::Descriptor listener =
        platform::listenWarm(platform::warmSocketPath(*folder, display_));
    if (!listener.valid()) {
        why = "cannot listen at " + platform::warmSocketPath(*folder, display_);
        return false;
    }
    inbox_ = std::make_unique<platform::WarmInbox>(std::move(listener), platform::thisUser(),
                                                   kRequestWaitMs);
    return true;
}

int WarmServer::listener() const {
    return inbox_ ? inbox_->readyDescriptor() : -1;
}

void WarmServer::settingsChanged() {
    stale_ = true;
    front_.reloadSoon();
}

void WarmServer::checkSettingsFile() {
    if (settingsFileDiffers(platform::fileStatus(settings_.path()), loadedFile_))
        settingsChanged();
}

std::string WarmServer::reload() {
    if (client_.valid()) {
        front_.reloadSoon(); // never under an open menu
        return {};
    }
    try {
        loadedFile_ = platform::fileStatus(settings_.path());
        SettingsData data;
        settings_.load(data);
        tools_ = std::move(data.tools);
        userMacros_ = std::move(data.userMacros);
        questions_ = std::move(data.questions);
        outputCommands_ = {data.openAtLineCommand, data.terminalCommand};
        recentTools_ = data.recentTools;
        if (!keptProjectsOffered_) {
            // Offered before the menus are laid out off screen: a long menu given a project's
            // entries at its first request would be laid out anew then, at tens of ms.
            keptProjectsOffered_ = true;
            offerKeptProjects();
        }
        // Enabled for the context of the last request, which the next one most likely shares.
        front_.rebuild(tools_, questions_, wine_);
        enabledFor_ = wine_;
        stale_ = false;
        return {};
    } catch (const std::exception& error) {
        // Requests go cold until the file can be read; the cold run says what is wrong.
        stale_ = true;
        return error.what();
    }
}

void WarmServer::offerKeptProjects() {
    const std::string stateFile = stateFileOf(places_);
    if (stateFile.empty())
        return;
    const IniFile state = readStateFile(stateFile);
    keptProjects_.clear();
    for (std::size_t n = 0; n < kProjectsKept; ++n) {
        std::pair<std::string, std::string> kept = {
            state.readString(kKeptProjectsSection, listKey("UnitFile", n), ""),
            state.readString(kKeptProjectsSection, listKey("ProjectFile", n), "")};
        if (kept.first.empty() && kept.second.empty())
            break;
        keptProjects_.push_back(std::move(kept));
    }
    const std::string home = platform::environmentValue("HOME");
    for (auto kept = keptProjects_.crbegin(); kept != keptProjects_.crend(); ++kept) {
        const std::vector<std::string> values = {{}, {}, kept->first, kept->second};
        if (const auto project = findProjectTools(values, home, stateFile))
            front_.offerProject(&*project, wine_, {}, values);
    }
}

void WarmServer::rememberProjectValues(const std::vector<std::string>& values) {
    // Once per project the user moves to, not per request.
    auto key = projectKeyOf(values);
    if (!session_.project() || (!keptProjects_.empty() && key == keptProjects_.front()))
        return;
    keptProjects_.erase(std::remove(keptProjects_.begin(), keptProjects_.end(), key),
                        keptProjects_.end());
    keptProjects_.insert(keptProjects_.begin(), std::move(key));
    if (keptProjects_.size() > kProjectsKept)
        keptProjects_.resize(kProjectsKept);
    try {
        updateStateFile(stateFileOf(places_), [this](IniFile& state) {
            for (std::size_t n = 0; n < keptProjects_.size(); ++n) {
                state.writeString(kKeptProjectsSection, listKey("UnitFile", n),
                                  keptProjects_[n].first);
                state.writeString(kKeptProjectsSection, listKey("ProjectFile", n),
                                  keptProjects_[n].second);
            }
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix: the project was not remembered: %s\n", error.what());
    }
}

void WarmServer::acceptConnections() {
    if (!inbox_)
        return;
    for (platform::WarmInbox::Arrival& arrival : inbox_->take())
        handleArrival(std::move(arrival.connection), arrival.message);
}

void WarmServer::handleArrival(platform::Descriptor connection, const std::string& bytes) {
    const auto request = decodeWarmRequest(bytes);
    const auto reply = [&connection](WarmReply::Kind kind) {
        platform::writeWarmMessage(connection.get(), encodeWarmReply({kind, {}, {}, {}}));
    };
    // The client and kestrix-run have no window and no bus of their own: told here, never
    // waited for.
    if (request && request->kind == WarmRequest::Kind::Notice) {
        if (request->arguments.size() == 3)
            front_.tellStartFailure(
                {request->arguments[0], request->arguments[1], request->arguments[2]});
        reply(WarmReply::Kind::Nothing);
        return;
    }
    if (request && request->kind == WarmRequest::Kind::DesktopNotice) {
        if (request->arguments.size() == 3)
            front_.tellNotice(request->arguments[0], request->arguments[1], request->arguments[2]);
        reply(WarmReply::Kind::Nothing);
        return;
    }
    if (request && request->kind == WarmRequest::Kind::Quit) {
        reply(WarmReply::Kind::Nothing);
        front_.quit();
        return;
    }
    const char* display = request ? request->variable("DISPLAY") : nullptr;
    if (request && request->kind == WarmRequest::Kind::OutputWindow) {
        // Output windows live beside the menu, whatever it is doing, on this display only.
        if (!display || display_ != display) {
            reply(WarmReply::Kind::Cold);
            return;
        }
        reply(WarmReply::Kind::Shown);
        front_.showOutput(std::move(connection));
        return;
    }
    // A client that gave up waiting (this instance was stopped or busy) started cold: its
    // menu is not shown again.
    if (platform::warmPeerGone(connection.get()))
        return;
    if (!stale_)
        checkSettingsFile();
    // One menu at a time, for this display, from settings as they are now.
    if (!request || client_.valid() || stale_ || !display || display_ != display) {
        reply(WarmReply::Kind::Cold);
        return;
    }
    client_ = std::move(connection);
    serve(*request);
}

LaunchContext WarmServer::takeValues(const WarmRequest& request) {
    answered_ = false;
    arguments_ = request.arguments;
    // Item 0 is the client's path; no macro reads it.
    if (arguments_.empty())
        arguments_.emplace_back();
    wine_ = wineContextFrom([&request](const char* name) -> const char* {
        for (const std::string_view carried : kWarmVariables)
            if (carried == name)
                return request.variable(name);
        return platform::environmentVariable(name);
    });
    if (enabledFor_ != wine_) {
        front_.enableFor(tools_, wine_);
        enabledFor_ = wine_;
    }
    LaunchContext context = requestContext();
    front_.offerFor(tools_, context.macros().allMacros(), arguments_);
    session_.readProject(context);
    if (recentTools_ && !request.pick.any())
        front_.offerRecent(session_.recentTools(tools_));
    return context;
}

void WarmServer::serve(const WarmRequest& request) {
    ++served_;
    const LaunchContext context = takeValues(request);
    front_.watchClient(client_.get());
    if (request.pick.any()) {
        // No menu: the tool is started, or why not told, and the client answered either way.
        session_.startPicked(request.pick, tools_, context, front_.shiftHeld());
        rememberProjectValues(context.unixArguments());
        return;
    }
    front_.showMenu();
    // The client waits for this only briefly; the choice may already have been answered.
    if (client_.valid() && !answered_)
        platform::writeWarmMessage(client_.get(),
                                   encodeWarmReply({WarmReply::Kind::Shown, {}, {}, {}}));
    // Once the menu is up: a write of the state file is no part of its way to the screen.
    rememberProjectValues(context.unixArguments());
}

void WarmServer::clientActivity() {
    // The client sends nothing more: this is its end. Its menu goes with it.
    if (client_.valid() && platform::warmPeerGone(client_.get())) {
        answered_ = true;
        front_.hideMenu();
        endRequest();
    }
}

void WarmServer::menuClosed(unsigned request) {
    // Without a choice told before, the user closed the menu.
    if (client_.valid() && !answered_ && !deciding_ && request == served_)
        answer({WarmReply::Kind::Nothing, {}, {}, {}, {}});
}

void WarmServer::configureChosen() {
    if (client_.valid())
        answer({WarmReply::Kind::Configure, {}, {}, {}});
}

LaunchContext WarmServer::requestContext() const {
    LaunchContext context = LaunchContext::forValues(arguments_, wine_);
    context.setUserMacros(userMacros_);
    context.setQuestions(questions_);
    return context;
}

void WarmServer::trustChosen() {
    if (client_.valid() && !answered_)
        session_.trustChosen(requestContext());
}

void WarmServer::toolChosen(int toolNumber) {
    if (client_.valid() && !answered_)
        session_.toolChosen(toolNumber, tools_, requestContext());
}

void WarmServer::offerProject(const ProjectTools* project, const LaunchContext& context) {
    front_.offerProject(project, wine_, context.macros().allMacros(), arguments_);
}

void WarmServer::showMenuAgain() {
    ++served_; // the closed menu's close is not this one's
    front_.showMenu();
}

bool WarmServer::askTrust(const TrustQuestion& question) {
    return deciding([&] { return front_.askTrust(question); });
}

std::optional<std::vector<std::string>> WarmServer::askToStart(const ToolStart& start) {
    return deciding([&] { return front_.askToStart(start); });
}

bool WarmServer::askStartAnyway(const std::string& why) {
    return deciding([&] { return front_.askStartAnyway(why); });
}

void WarmServer::report(const std::string& failure) {
    std::fprintf(stderr, "kestrix: %s\n", failure.c_str());
}

void WarmServer::startTool(const ToolRow& row, const ProgramMacros& macros,
                           const std::string& picture) {
    ResolvedChain chain = resolveLaunchChain(row, macros);
    chain.picture = picture;
    answer({WarmReply::Kind::Run, std::move(chain), row[ToolField::ToolOutput], outputCommands_,
            problemSourcesOf(row, macros)});
}

void WarmServer::startNothing() {
    answer({WarmReply::Kind::Nothing, {}, {}, {}, {}});
}

void WarmServer::answer(const WarmReply& reply) {
    answered_ = true;
    if (client_.valid())
        platform::writeWarmMessage(client_.get(), encodeWarmReply(reply));
    endRequest();
    front_.hideMenu();
}

void WarmServer::endRequest() {
    if (client_.valid())
        front_.unwatchClient();
    client_.reset();
}

} // namespace kestrix
