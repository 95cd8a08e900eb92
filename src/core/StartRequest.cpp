#include "core/StartRequest.h"

#include "core/MacroTable.h"

namespace kestrix {

StartRequest startRequestOf(const std::vector<std::string>& arguments) {
    // kestrix-client hands a warm menu's "Configure Kestrix" on with the host's values.
    if (arguments.size() > 2 && arguments[1] == "--configure")
        return StartRequest::Configure;
    if (arguments.size() >= 2 && arguments[1] == "--again")
        return StartRequest::Again;
    if (arguments.size() >= 3 && arguments[1] == "--tool")
        return StartRequest::Tool;
    if (arguments.size() != 2)
        return StartRequest::Popup;
    if (arguments[1] == "--resident")
        return StartRequest::Resident;
    if (arguments[1] == "--output-window")
        return StartRequest::OutputWindow;
    if (arguments[1] == "--help")
        return StartRequest::Help;
    if (arguments[1] == "--version")
        return StartRequest::Version;
    if (arguments[1] == "--configure")
        return StartRequest::Configure;
    return StartRequest::Popup;
}

ToolPick toolPickOf(const std::vector<std::string>& arguments) {
    switch (startRequestOf(arguments)) {
    case StartRequest::Again:
        return {true, {}};
    case StartRequest::Tool:
        return {false, arguments[2]};
    default:
        return {};
    }
}

std::vector<std::string> hostValuesOf(const std::vector<std::string>& arguments,
                                      StartRequest request) {
    const std::size_t skip = request == StartRequest::Configure || request == StartRequest::Again
                                 ? 2
                             : request == StartRequest::Tool ? 3
                                                             : 1;
    if (request == StartRequest::Resident || request == StartRequest::OutputWindow ||
        arguments.size() <= skip)
        return {};
    return {arguments.begin() + static_cast<std::ptrdiff_t>(skip), arguments.end()};
}

std::string qtPlatformFor(const std::function<const char*(const char*)>& variable) {
    const auto set = [&](const char* name) {
        const char* value = variable(name);
        return value && *value;
    };
    return !set("QT_QPA_PLATFORM") && set("DISPLAY") ? "xcb" : "";
}

std::string usageText(std::string_view program) {
    std::string text = "Usage: " + std::string(program) +
                       " [HEX_FILE [UNIT_FILE [PROJECT_FILE [ASM_FILE [LIST_FILE [CHIP [CLOCK "
                       "[ROW [COLUMN [WORD [USER_VALUE...]]]]]]]]]]]\n"
                       "       " +
                       std::string(program) +
                       " --configure [VALUE...] | --resident | --help | --version\n"
                       "       " +
                       std::string(program) + " --again [VALUE...] | --tool NAME [VALUE...]\n\n";
    text += "An IDE runs Kestrix with the values of its editor macros; Kestrix pops up a menu\n"
            "of your tools at the pointer and starts the one you choose with those values.\n\n"
            "Every argument is a macro value, by position:\n";
    int position = 1;
    for (const std::string_view name : kBuiltinMacros) {
        const std::string number = std::to_string(position++);
        text += "  " + number + std::string(7 - number.size(), ' ') + std::string(name) + "\n";
    }
    text += "  11...  the user macros, in the order of their list\n\n"
            "The IDE should pass:\n  " +
            std::string(kAllMacrosAsArguments) +
            "\n\n"
            "  --configure  open the configuration window (with any values after it)\n"
            "  --again      start the tool chosen last from the menu, with these values,\n"
            "               without a menu (hold Shift to be asked its questions again)\n"
            "  --tool NAME  start the tool named NAME (case and & ignored), without a menu\n"
            "  --resident   stay ready in the background, so that kestrix-client opens\n"
            "               the menu at once (X11 only; see the option in the window)\n"
            "  --help       print this text\n"
            "  --version    print the version\n\n"
            "Settings: Kestrix.ini beside the program for a portable copy, else\n"
            "$XDG_CONFIG_HOME/kestrix/Kestrix.ini (default ~/.config); icons are cached in\n"
            "IconCache/ beside it, or in $XDG_CACHE_HOME/kestrix/IconCache (default ~/.cache).\n"
            "See kestrix(1).\n";
    return text;
}

} // namespace kestrix
