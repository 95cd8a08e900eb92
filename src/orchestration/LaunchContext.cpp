/*
 * Holds the values one run was started with and turns them into the replacement function its
 * launches use. A context starts with two equal value lists; under Wine, setWine replaces the
 * second with Unix paths. programMacros() copies the macro table, both lists and the Wine context
 * into a closure, so later setter calls don't reach a replacement already handed out. The setters
 * end in changed(), which runs the subscribed listeners. startValuesOf needs no context: it turns
 * raw start items into a value list.
 */
#include "orchestration/LaunchContext.h"
#include "core/IntText.h"
#include "core/StartRequest.h"
#include "platform/Files.h"

#include "core/CommandLine.h"
#include "platform/Wine.h"

namespace kestrix {

LaunchContext::LaunchContext(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)), unixArguments_(arguments_) {
    macros_.rebuildAllMacros();
}

LaunchContext LaunchContext::forValues(std::vector<std::string> arguments,
                                       const WineContext& wine) {
    // The arguments move into the context first, so the Unix values below must be made from
    // context.arguments(), not from the emptied parameter.
    LaunchContext context(std::move(arguments));
    if (wine.active)
        context.setWine(wine, platform::unixValues(context.arguments(), wine));
    return context;
}

LaunchContext LaunchContext::forThisProcess(std::vector<std::string> arguments) {
    return forValues(std::move(arguments), platform::readProcessWineContext());
}

void LaunchContext::setWine(WineContext wine, std::vector<std::string> unixArguments) {
    wine_ = std::move(wine);
    unixArguments_ = std::move(unixArguments);
    changed();
}

void LaunchContext::setUserMacros(std::vector<std::string> names) {
    macros_.setUserMacros(std::move(names));
    macros_.rebuildAllMacros();
    changed();
}

void LaunchContext::setQuestions(std::vector<Question> questions) {
    questions_ = std::move(questions);
    changed();
}

StartValues startValuesOf(const std::vector<std::string>& items) {
    HostValues named = hostValuesFromItems(items);
    if (!named.error.empty())
        return {{}, named.error};
    // By name the positions are all there: 1 the unit file, 7 the row, 8 the column, 9 the word.
    if (named.wordFromFile && named.values.size() >= kValueOptions.size() &&
        named.values[9].empty()) {
        // 8 * 1,048,576 = 8,388,608 bytes. The file is read only when the host sent no word.
        constexpr std::size_t kMostSourceBytes = 8u << 20;
        if (const auto text = platform::readWholeFile(named.values[1], kMostSourceBytes))
            named.values[9] =
                wordAt(*text, intTextOr(named.values[7], 0), intTextOr(named.values[8], 0));
    }
    return {std::move(named.values), {}};
}

ProgramMacros LaunchContext::programMacros() const {
    return [macros = macros_.allMacros(), sent = arguments_, unix = unixArguments_,
            wine = wine_](const std::string& program, const std::string& text) {
        return replaceMacros(text, macros, platform::valuesFor(program, wine, sent, unix));
    };
}

std::size_t LaunchContext::subscribe(std::function<void()> listener) {
    // Numbers only count up, so a late unsubscribe cannot remove a newer listener.
    listeners_.emplace(nextListener_, std::move(listener));
    return nextListener_++;
}

void LaunchContext::unsubscribe(std::size_t id) {
    listeners_.erase(id);
}

void LaunchContext::changed() {
    // A listener may unsubscribe while being told.
    const auto listeners = listeners_;
    // This walks the copy: a listener added meanwhile waits for the next change.
    for (const auto& [id, listener] : listeners)
        listener();
}

} // namespace kestrix
