#include "IniFile.h"

#include "IntText.h"

#include <algorithm>

namespace kestrix {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

void appendWithoutLineBreaks(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
}

} // namespace

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    Section* current = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimControls(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;

        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            current = &ini.sectionFor(trimControls(line.substr(1, line.size() - 2)));
            continue;
        }
        if (!current)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            current->lines.push_back(Line{std::string(line), {}, false});
            continue;
        }
        std::string key(trimControls(line.substr(0, eq)));
        std::string lowerKey = lowered(key);
        current->index.try_emplace(std::move(lowerKey), current->lines.size());
        current->lines.push_back(
            Line{std::move(key), std::string(trimControls(line.substr(eq + 1))), true});
    }
    return ini;
}

std::string IniFile::toText() const {
    std::string out;
    for (const Section& section : sections_) {
        out += '[';
        out += section.name;
        out += "]\r\n";
        for (const Line& line : section.lines) {
            if (line.hasKey) {
                out += line.key;
                out += '=';
                appendWithoutLineBreaks(out, line.value);
            } else {
                out += line.key;
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    const auto it = sectionIndex_.find(lowered(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section& IniFile::sectionFor(std::string_view name) {
    const auto [it, inserted] = sectionIndex_.try_emplace(lowered(name), sections_.size());
    if (inserted)
        sections_.push_back(Section{std::string(name), {}, {}});
    return sections_[it->second];
}

const std::string* IniFile::find(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = s->index.find(lowered(key));
    return it == s->index.end() ? nullptr : &s->lines[it->second].value;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const std::string* value = find(section, key);
    return value ? *value : std::string(fallback);
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const std::string* value = find(section, key);
    if (!value)
        return fallback;
    // A "0x" prefix is hexadecimal only when digits follow it; the integer-text rule
    // handles both that and plain decimal.
    return intTextOr(*value, fallback);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    Section& s = sectionFor(section);
    const auto [it, inserted] = s.index.try_emplace(lowered(key), s.lines.size());
    if (inserted)
        s.lines.push_back(Line{std::string(key), std::string(value), true});
    else
        s.lines[it->second].value.assign(value);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

std::vector<std::string_view> IniFile::keys(std::string_view section) const {
    std::vector<std::string_view> out;
    if (const Section* s = findSection(section)) {
        out.reserve(s->lines.size());
        for (const Line& line : s->lines)
            if (line.hasKey)
                out.emplace_back(line.key);
    }
    return out;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const Section& s : sections_)
        out.push_back(s.name);
    return out;
}

} // namespace kestrix
