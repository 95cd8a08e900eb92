/*
 * Splits command-line text into items and puts argument values, or parts of them taken as paths,
 * in place of macro names. The functions keep no state; `replaceMacros` calls `argumentCountOf` to
 * pair names with values and `pathPart` when a part follows a name.
 */
#include "core/CommandLine.h"

#include <algorithm>

namespace kestrix {

std::vector<std::string> splitCommandLine(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = 0;
    // Where char is signed, bytes from 0x80 up are negative and would count as separators, cutting
    // UTF-8 text apart.
    const auto separates = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (pos < text.size()) {
        while (pos < text.size() && separates(text[pos]))
            ++pos;
        if (pos >= text.size())
            break;
        std::string item;
        bool quoted = false;
        // The text `a "b c"d ""` gives three items: `a`, `b cd` and an empty one. An unclosed
        // quote runs to the end of the text.
        for (; pos < text.size() && (quoted || !separates(text[pos])); ++pos) {
            if (text[pos] == '"')
                quoted = !quoted;
            else
                item += text[pos];
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::size_t argumentCountOf(const std::vector<std::string>& arguments) {
    return arguments.empty() ? 0 : arguments.size() - 1;
}

std::string pathPart(std::string_view value, std::string_view part) {
    const std::size_t slash = value.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? value : value.substr(slash + 1);
    if (part == ":dir") {
        if (slash == std::string_view::npos)
            return ".";
        // The root (or a Windows drive's root) keeps its separator.
        const bool root = slash == 0 || (slash == 2 && value[1] == ':');
        // "/usr/lib" gives "/usr", "/etc" gives "/", and "C:\a.txt" gives "C:\" because its
        // separator is at index 2 after a colon.
        return std::string(value.substr(0, root ? slash + 1 : slash));
    }
    if (part == ":name")
        return std::string(name);
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" has the stem "a.tar" and the extension "gz"; ".profile" is all stem.
    const bool hasExtension = dot != std::string_view::npos && dot > 0;
    if (part == ":stem")
        return std::string(hasExtension ? name.substr(0, dot) : name);
    if (part == ":ext")
        return hasExtension ? std::string(name.substr(dot + 1)) : std::string();
    return std::string(value);
}

std::string replaceMacros(std::string text, const std::vector<std::string>& macros,
                          const std::vector<std::string>& arguments, std::size_t limit) {
    const auto check = [limit](std::size_t size) {
        if (size > limit)
            throw ArgumentsTooLong("an argument with its macros replaced is longer than " +
                                   std::to_string(limit) + " bytes");
    };
    check(text.size());
    const std::size_t argumentCount = argumentCountOf(arguments);
    for (std::size_t i = 0; i < macros.size() && i < argumentCount; ++i) {
        const std::string& name = macros[i];
        // An empty name would match at the same position again and again without moving `from` on.
        if (name.empty())
            continue;
        const std::string& value = arguments[i + 1];
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, from)) {
            // With "$F" standing for "/src/a.c", "cp $F:stem.o" matches at 3 and `from` becomes 5.
            // The part ":stem" adds "a" and moves `from` to 10, so the tail ".o" completes "cp
            // a.o".
            out.append(text, from, at - from);
            from = at + name.size();
            const std::string_view after = std::string_view(text).substr(from);
            const auto part =
                std::find_if(kPathParts.begin(), kPathParts.end(),
                             [after](std::string_view p) { return after.starts_with(p); });
            if (part == kPathParts.end()) {
                out += value;
            } else {
                out += pathPart(value, *part);
                from += part->size();
            }
            // Checked after each insertion, so growth stops early; a size equal to the limit still
            // passes.
            check(out.size());
        }
        // Each match moves `from` past a non-empty name, so zero means no match and the text stays
        // as it is.
        if (from == 0)
            continue;
        out.append(text, from, std::string::npos);
        check(out.size());
        text = std::move(out);
    }
    return text;
}

} // namespace kestrix
