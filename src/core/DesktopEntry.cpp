/*
 * Finds the programs and the icon that a desktop entry's text names. desktopEntryIcon walks the
 * lines of the first group and undoes the escapes of each value, and only then does execProgram
 * split an Exec value into words. The order matters because backslashes have two layers of
 * meaning: the value's own escapes first, then those inside double quotes. All functions work on
 * the text passed in and keep nothing between calls.
 */
#include "core/DesktopEntry.h"

#include <vector>

namespace kestrix {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A string value with its escapes (\s \n \t \r \\) undone.
std::string unescaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t n = 0; n < value.size(); ++n) {
        // A backslash that ends the value has nothing to escape and is kept as it is.
        if (value[n] != '\\' || n + 1 == value.size()) {
            out += value[n];
            continue;
        }
        switch (value[++n]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        // This case turns a doubled backslash into one. For a character with no special meaning
        // the backslash is dropped and the character stays.
        default:
            out += value[n];
            break;
        }
    }
    return out;
}

// The words of an Exec value: separated by spaces, double quotes group a word, and inside
// them a backslash keeps the next character.
std::vector<std::string> execWords(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from `word` being empty, so that a pair of quotes with nothing between them still
    // counts as a word. `"/opt/My App/run" %U` gives the two words `/opt/My App/run` and `%U`.
    bool inWord = false;
    bool quoted = false;
    for (std::size_t n = 0; n < exec.size(); ++n) {
        const char c = exec[n];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && n + 1 < exec.size())
                word += exec[++n];
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            // The word may just have been moved from, so it is cleared to a known state before it
            // is filled again.
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    // The last word has no blank after it to end it. A quote that is never closed also ends here,
    // with everything up to the end of the text in its word.
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::string execProgram(std::string_view exec) {
    const std::vector<std::string> words = execWords(exec);
    std::size_t n = 0;
    // `env NAME=value ... program`: the program is the first word that sets nothing.
    if (!words.empty() && (words[0] == "env" || words[0] == "/usr/bin/env")) {
        // For `env LANG=C viewer` the loop stops at index 2, "viewer". If only assignments follow,
        // n reaches the end and the result is empty.
        n = 1;
        while (n < words.size() && words[n].find('=') != std::string::npos)
            ++n;
    }
    return n < words.size() ? words[n] : std::string();
}

std::optional<DesktopEntryIcon> desktopEntryIcon(std::string_view text) {
    DesktopEntryIcon entry;
    bool inGroup = false;
    bool seenGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The line is taken off before any `continue` below, so the loop always advances. The last
        // line may lack a line feed, and then the whole rest is consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (seenGroup)
                break; // only the first group is the entry
            // When the first group has another name this stays false, its keys are ignored, and
            // the next group header ends the loop with no entry found.
            inGroup = line == "[Desktop Entry]";
            seenGroup = true;
            continue;
        }
        // Only the first "=" separates, so `Exec=env A=b viewer` keeps its assignment in the
        // value.
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        // Localised keys (Icon[de]) are not the entry's own value.
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value = unescaped(trimmed(line.substr(equals + 1)));
        if (key == "Exec")
            entry.exec = execProgram(value);
        else if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "Hidden" && value == "true")
            return std::nullopt;
    }
    // `inGroup` still tells about the first group here, since the loop breaks at a second header
    // before changing it. A repeated key has overwritten the earlier value by now.
    if (!inGroup || entry.icon.empty() || (entry.exec.empty() && entry.tryExec.empty()))
        return std::nullopt;
    return entry;
}

} // namespace kestrix
