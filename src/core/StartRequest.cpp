/*
 * Turns the command line into a kind of start and the macro values that go with it. startRequestOf
 * classifies the arguments; toolPickOf and hostValuesOf then take the tool and the values out of
 * the same list, so the positions they skip must agree with its checks. hostValuesFromItems brings
 * values given by position or by name into one list in macro order, and wordAt finds the
 * identifier at a cursor position. The functions keep no state and read no files or environment
 * themselves: text and variables come in through parameters.
 */
#include "core/StartRequest.h"

#include "core/IntText.h"
#include "core/MacroTable.h"

#include <algorithm>

namespace kestrix {

// The requests that carry further items are tested first, each with the count it needs; past the
// size check below, exactly one item is left to compare. So "--help" alone gives Help, but
// "--help" followed by another item is a Popup with two values. An empty list is a Popup too.
StartRequest startRequestOf(const std::vector<std::string>& arguments) {
    // kestrix-client hands a warm menu's "Configure Kestrix" on with the host's values.
    if (arguments.size() > 2 && arguments[1] == "--configure")
        return StartRequest::Configure;
    if (arguments.size() >= 2 && arguments[1] == "--again")
        return StartRequest::Again;
    // The name is required, so a lone --tool falls through to Popup.
    if (arguments.size() >= 3 && arguments[1] == "--tool")
        return StartRequest::Tool;
    // Four items are the program, the option, SUMMARY and BODY; the fifth is the optional PICTURE.
    if ((arguments.size() == 4 || arguments.size() == 5) && arguments[1] == "--notify")
        return StartRequest::Notify;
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

// arguments[2] exists in the Tool case because startRequestOf answers Tool only from three items
// on.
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
    // Items to drop from the front: the program, plus the option, plus the name for --tool.
    // `request` has to be what startRequestOf gave for the same arguments, or an option would be
    // taken for a value or a value lost.
    const std::size_t skip = request == StartRequest::Configure || request == StartRequest::Again
                                 ? 2
                             : request == StartRequest::Tool ? 3
                                                             : 1;
    // The size check also keeps the begin iterator below from passing the end.
    if (request == StartRequest::Resident || request == StartRequest::OutputWindow ||
        arguments.size() <= skip)
        return {};
    return {arguments.begin() + static_cast<std::ptrdiff_t>(skip), arguments.end()};
}

// The first item alone decides between the two forms. On an error the function returns at once and
// `values` may be partly filled, so `error` has to be looked at first.
HostValues hostValuesFromItems(const std::vector<std::string>& items) {
    const auto optionIndex = [](std::string_view item) {
        const auto* found = std::find(kValueOptions.begin(), kValueOptions.end(), item);
        return found == kValueOptions.end() ? -1 : static_cast<int>(found - kValueOptions.begin());
    };
    const auto isFlag = [](std::string_view item) {
        return item == "--word-from-file" || item == "--from-zero";
    };
    HostValues result;
    if (items.empty() || (optionIndex(items[0]) < 0 && !isFlag(items[0]))) {
        result.values = items;
        return result;
    }
    result.values.assign(kValueOptions.size(), std::string());
    // Kept apart from the values because an option may be given an empty value, which must still
    // count as given when it is repeated.
    std::array<bool, kValueOptions.size()> given{};
    bool fromZero = false;
    std::size_t i = 0;
    for (; i < items.size(); ++i) {
        const std::string& item = items[i];
        // Leaves `i` on the "--", which the insertion at the end relies on to find the user
        // values.
        if (item == "--")
            break;
        if (item == "--word-from-file") {
            result.wordFromFile = true;
            continue;
        }
        if (item == "--from-zero") {
            fromZero = true;
            continue;
        }
        const int option = optionIndex(item);
        if (option < 0) {
            result.error = item.starts_with("--")
                               ? "unknown option " + item
                               : "\"" + item +
                                     "\" is a value by position among values by name: give "
                                     "every value by name (user values after --), or none";
            return result;
        }
        if (given[static_cast<std::size_t>(option)]) {
            result.error = item + " is given twice";
            return result;
        }
        if (i + 1 >= items.size()) {
            result.error = item + " needs a value";
            return result;
        }
        given[static_cast<std::size_t>(option)] = true;
        // Takes the next item whatever it looks like, so a value may itself start with "--"; the
        // increment keeps the loop from reading it as an option.
        result.values[static_cast<std::size_t>(option)] = items[++i];
    }
    // Done after the loop so that --from-zero works before or after the options it changes. Places
    // 7 and 8 are --row and --column in kValueOptions: "--row 0 --column 4" becomes 1 and 5. Text
    // that parseIntText finds no number in stays as it is, and the sum is made in 64 bits so that
    // adding 1 cannot overflow a 32-bit number.
    if (fromZero)
        for (const std::size_t place : {std::size_t{7}, std::size_t{8}})
            if (const auto number = parseIntText(result.values[place]))
                result.values[place] = std::to_string(static_cast<std::int64_t>(*number) + 1);
    // Without a "--" the loop ends with `i` at the size and nothing is added. User values follow
    // the ten named places, so the first one lands at index 10.
    if (i < items.size())
        result.values.insert(result.values.end(),
                             items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end());
    return result;
}

// Columns count bytes, and only ASCII letters, digits and '_' belong to a word, so a byte of a
// multi-byte character ends it.
std::string wordAt(std::string_view text, int row, int column) {
    if (row < 1 || column < 1)
        return {};
    for (int line = 1; line < row; ++line) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return {};
        text.remove_prefix(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    const auto inWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    auto at = static_cast<std::size_t>(column - 1);
    // In "foo bar", column 4 is the blank, so the character before it is tried and gives "foo";
    // column 8, just past the end, gives "bar", and column 9 gives "". Testing for 0 first keeps
    // the unsigned `at - 1` from wrapping.
    if (at >= text.size() || !inWord(text[at])) {
        if (at == 0 || at - 1 >= text.size() || !inWord(text[at - 1]))
            return {};
        --at;
    }
    std::size_t begin = at;
    while (begin > 0 && inWord(text[begin - 1]))
        --begin;
    std::size_t end = at;
    while (end < text.size() && inWord(text[end]))
        ++end;
    return std::string(text.substr(begin, end - begin));
}

std::string qtPlatformFor(const std::function<const char*(const char*)>& variable) {
    // Null and empty both count as unset.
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
        // Pads the number to seven characters so that the names line up; the subtraction is
        // unsigned, so a number may not be longer than that.
        const std::string number = std::to_string(position++);
        text += "  " + number + std::string(7 - number.size(), ' ') + std::string(name) + "\n";
    }
    // This text is fixed, unlike the numbered list above: "11..." holds only while kBuiltinMacros
    // has ten names, and a new option in startRequestOf or kValueOptions has to be added here by
    // hand.
    text += "  11...  the user macros, in the order of their list\n\n"
            "The IDE should pass:\n  " +
            std::string(kAllMacrosAsArguments) +
            "\n\n"
            "  --configure  open the configuration window (with any values after it)\n"
            "  --again      start the tool chosen last from the menu, with these values,\n"
            "               without a menu (hold Shift to be asked its questions again)\n"
            "  --tool NAME  start the tool named NAME (case and & ignored), without a menu\n\n"
            "Values by name, for editors that name them (instead of by position):\n"
            "  --hex-file --unit-file --project-file --asm-file --list-file --chip-name\n"
            "  --clock --row --column --word, each with its value, then -- and the user\n"
            "  values; --word-from-file takes the word at row and column of the unit file,\n"
            "  --from-zero takes a row and column counted from 0\n"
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
