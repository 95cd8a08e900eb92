/*
 * Works out what a start would run, without starting it: previewStart builds the items with the
 * macros replaced, and planStart turns them into the program, folder and arguments.
 */
#include "orchestration/StartPreview.h"

#include "platform/Process.h"

#include <optional>
#include <utility>

namespace kestrix {

StartPreview previewStartOnThisSystem(const std::string& path, const std::string& arguments,
                                      const ProgramMacros& replace, const WineContext& wine) {
    StartPreview preview =
        previewStart(path, arguments, [&](const std::string& text) { return replace(path, text); });
    if (!preview.refused.empty())
        return preview;
    // What the launch would run: the same decision, through wine or not.
    platform::StartPlan plan = platform::planStart(path, preview.items, wine);
    // Checked before the plan is moved from. A refusal does not end the function: the preview
    // still gets the program, folder and items that were refused.
    if (const std::optional<std::string> refusal = platform::startRefusal(plan))
        preview.refused = *refusal;
    preview.program = std::move(plan.program);
    preview.folder = std::move(plan.folder);
    preview.items = std::move(plan.arguments);
    return preview;
}

} // namespace kestrix
