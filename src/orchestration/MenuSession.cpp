/*
 * Takes a menu choice from its tool number to a start. toolChosen and startPicked find the row in
 * the user's own table or the project, and both end in start, which gets the answers, warns of
 * held ports, remembers the choice and hands the filled-in row and macros to the front.
 * readProject sets the project the other methods use, so it has to run before a project's tools
 * can be found. A state file that cannot be written is reported but does not stop a start.
 */
#include "orchestration/MenuSession.h"

#include "core/IconFiles.h"
#include "core/ProjectTools.h"
#include "orchestration/DeviceDoctor.h"
#include "orchestration/LaunchContext.h"
#include "orchestration/ToolPicks.h"
#include "orchestration/ToolStart.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kestrix {

MenuSession::MenuSession(MenuFront& front, std::string stateFile, std::string cacheFolder)
    : front_(front), stateFile_(std::move(stateFile)), cacheFolder_(std::move(cacheFolder)) {}

void MenuSession::readProject(const LaunchContext& context) {
    project_ =
        findProjectTools(context.unixArguments(), platform::environmentValue("HOME"), stateFile_);
    front_.offerProject(project(), context);
}

void MenuSession::toolChosen(int toolNumber, const ToolTable& own, const LaunchContext& context) {
    const ToolRow* chosen = chosenRow(toolNumber, own, project());
    // A number without a row is dropped silently here, whereas startPicked tells the user and ends
    // with startNothing.
    if (!chosen)
        return;
    start(toolNumber, *chosen, context, true);
}

void MenuSession::startPicked(const ToolPick& pick, const ToolTable& own,
                              const LaunchContext& context, bool askQuestions) {
    const PickedTool picked = pickTool(pick, own, project(), lastChoice(stateFile_));
    const ToolRow* row = chosenRow(picked.toolNumber, own, project());
    if (!row) {
        front_.tellUnstarted(picked.failure);
        front_.startNothing();
        return;
    }
    start(picked.toolNumber, *row, context, askQuestions);
}

std::vector<int> MenuSession::recentTools(const ToolTable& own) const {
    std::vector<int> numbers;
    for (const LastChoice& choice : recentChoices(stateFile_)) {
        // Each remembered choice is looked up among the tools as they are now. Lookups giving 4,
        // 4, -1, 2 return 4, 2: the repeat and the negative number are left out, and the order
        // stays.
        const int number = pickTool({true, {}}, own, project(), choice).toolNumber;
        if (number >= 0 && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
            numbers.push_back(number);
    }
    return numbers;
}

bool MenuSession::goesOn(bool yes) {
    // Checked before the answer, since the front may have stopped wanting one while its question
    // was open; startNothing is then not called. Callers must return at once on false.
    if (!front_.stillWanted())
        return false;
    if (!yes)
        front_.startNothing();
    return yes;
}

void MenuSession::start(int toolNumber, const ToolRow& row, const LaunchContext& context,
                        bool ask) {
    // A project's tool may ask the questions its file brings; the user's own of a name win.
    const bool fromProject = toolNumber >= kProjectToolBase;
    ToolStart start(row, context.programMacros(),
                    fromProject && project_
                        ? withProjectQuestions(context.questions(), project_->questions)
                        : context.questions(),
                    stateFile_);
    std::vector<std::string> answers;
    // A start that confirms is asked even when the caller wanted no questions; one that has
    // nothing to ask goes to the else branch.
    if (start.asks() && (ask || start.confirms())) {
        const auto given = front_.askToStart(start);
        if (!goesOn(given.has_value()))
            return;
        answers = *given;
        try {
            start.remember(answers);
        } catch (const std::exception& error) {
            // The start goes on: the answers are only not offered next time.
            std::fprintf(stderr, "kestrix: the answers were not remembered: %s\n", error.what());
        }
    } else {
        // Not asked again: what the questions would open with, their last answers.
        for (const AskedQuestion& question : start.questions())
            answers.push_back(question.prefilled);
    }
    // A port another program still holds (a serial monitor left open) would fail the flash
    // with "device busy", after the build it waited for.
    std::string held;
    // Answers belong to questions by position. Both lengths bound the loop because the front
    // supplies the answers and may return fewer.
    for (std::size_t n = 0; n < start.questions().size() && n < answers.size(); ++n) {
        if (start.questions()[n].question.kind != QuestionKind::Serial || answers[n].empty())
            continue;
        // One line for each held port, so two held ports still make a single question.
        if (const std::string said = portHeldText(roots_, answers[n]); !said.empty())
            held += (held.empty() ? "" : "\n") + said;
    }
    if (!held.empty()) {
        std::fprintf(stderr, "kestrix: %s\n", held.c_str());
        if (!goesOn(front_.askStartAnyway(held)))
            return;
    }
    // Done after the last question, so a start given up at the port warning leaves the former last
    // choice in place, though its answers were already remembered above.
    try {
        if (!stateFile_.empty())
            rememberLastChoice(stateFile_, lastChoiceOf(row, fromProject ? project() : nullptr));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrix: the last choice was not remembered: %s\n", error.what());
    }
    // The picture is found from the row as it was before the answers were filled in.
    front_.startTool(start.answeredRow(answers), start.answeredMacros(answers),
                     toolPictureFile(cacheFolder_, row, fromProject));
}

void MenuSession::trustChosen(const LaunchContext& context) {
    if (!project_ || project_->trusted || project_->tooLarge)
        return;
    // Read here, not for every menu: only the question says what changed.
    project_->trustedBefore = trustedCopyRows(stateFile_, *project_);
    const bool trust = front_.askTrust(
        trustQuestion(*project_, context.macros().allMacros(), context.unixArguments()));
    // Comes before the answer is used, so a yes given to a front that is no longer wanted trusts
    // nothing.
    if (!front_.stillWanted())
        return;
    if (trust) {
        try {
            trustProject(*project_, stateFile_);
        } catch (const std::exception& error) {
            front_.report(std::string("The trust was not kept: ") + error.what());
        }
    }
    // Tests the project's own flag instead of the answer, so a yes whose trust could not be kept
    // may end here just like a no.
    if (!project_->trusted) {
        front_.startNothing();
        return;
    }
    // Read again, so the menu offers what the file holds now (changed since: asked again).
    readProject(context);
    front_.showMenuAgain();
}

} // namespace kestrix
