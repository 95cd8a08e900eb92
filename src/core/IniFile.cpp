/*
 * Keeps an INI file in memory as ordered sections of ordered lines and finds sections and keys
 * without regard to ASCII case. parse stores the lines first and indexes them afterwards, lookups
 * go from findSection to Section::lineOf, and writes replace a line in place or append one. Each
 * KeyIndex holds line numbers, not texts, so it is only meaningful together with its own section's
 * lines. Lookups also remember where they last succeeded, which changes state even in const
 * methods, so threads sharing an image must take turns.
 */
#include "core/IniFile.h"

#include "core/TextLines.h"

#include "core/IntText.h"

#include <algorithm>

namespace kestrix {

namespace {

// Only A to Z are folded, and bytes of multi-byte characters stay as they are. The hash and the
// comparison must both use this function, or names that compare equal could land in different
// places of an index.
unsigned char folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

void appendWithoutLineBreaks(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line break and gives one blank, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ' ';
        } else {
            out += c;
        }
    }
}

bool isTrimmed(std::string_view name) {
    return trimControls(name).size() == name.size();
}

void checkSectionName(std::string_view name) {
    if (name.find_first_of("\r\n[]") != std::string_view::npos || !isTrimmed(name))
        throw IniNameError("not a section name that reads back as itself");
}

void checkKey(std::string_view key) {
    // A key "a=b" with value "c" would be stored as "a=b=c" and read back as key "a" with value
    // "b=c".
    if (key.find_first_of("\r\n=") != std::string_view::npos || key.starts_with('[') ||
        key.starts_with(';') || !isTrimmed(key))
        throw IniNameError("not a key that reads back as itself");
}

} // namespace

std::size_t IniFile::NoCaseHash::operator()(std::string_view text) const {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        // Folding each byte before it is mixed in makes "Tools" and "TOOLS" hash alike, as
        // NoCaseEqual requires.
        hash ^= folded(c);
        hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

bool IniFile::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

std::ptrdiff_t IniFile::KeyIndex::find(const std::vector<Line>& lines, std::string_view key,
                                       std::size_t hash) const {
    if (slots_.empty())
        return -1;
    // The slot count is a power of two, so the mask replaces a division. The probe goes from slot
    // to slot and wraps round, and it ends because insert keeps at least half the slots empty.
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.linePlusOne == 0)
            return -1;
        // The tag holds the upper hash bits, so most differing keys are ruled out without reading
        // the line's text. Equal tags prove nothing, hence the full comparison.
        if (slot.tag == tag && NoCaseEqual()(lines[slot.linePlusOne - 1].key(), key))
            return static_cast<std::ptrdiff_t>(slot.linePlusOne - 1);
    }
}

// Makes room for `count` keys with the table at most half full: 9 keys need 18 slots, so 16 grows
// to 32. The table never shrinks.
void IniFile::KeyIndex::reserve(const std::vector<Line>& lines, std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity <= slots_.size())
        return;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    used_ = 0;
    // Slots depend on the mask, so each entry is hashed and placed anew from its line. The new
    // table is already large enough, so these inserts don't call back into reserve.
    for (const Slot& slot : old)
        if (slot.linePlusOne != 0)
            insert(lines, slot.linePlusOne - 1, NoCaseHash()(lines[slot.linePlusOne - 1].key()));
}

// The line must already be in `lines`, because its key is read from there.
bool IniFile::KeyIndex::insert(const std::vector<Line>& lines, std::size_t line, std::size_t hash) {
    // Passing the present slot count as the number of keys doubles the table: 16 slots become 32.
    // An empty table starts with 16.
    if ((used_ + 1) * 2 > slots_.size())
        reserve(lines, std::max<std::size_t>(used_ + 1, slots_.size()));
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::string_view key = lines[line].key();
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.linePlusOne == 0) {
            slot = Slot{static_cast<std::uint32_t>(line + 1), tag};
            ++used_;
            return true;
        }
        // The earlier entry stays, which is why a lookup of a repeated key finds its first line.
        if (slot.tag == tag && NoCaseEqual()(lines[slot.linePlusOne - 1].key(), key))
            return false;
    }
}

std::ptrdiff_t IniFile::Section::lineOf(std::string_view key) const {
    // With duplicate keys the guessed line might not be the first occurrence.
    if (!duplicateKeys && nextGuess < lines.size()) {
        const Line& guess = lines[nextGuess];
        if (guess.hasKey && NoCaseEqual()(guess.key(), key))
            return static_cast<std::ptrdiff_t>(nextGuess++);
    }
    // A wrong guess costs one comparison and then comes here. A hit moves the guess to the
    // following line, so after File0 the key stored next to it is found without hashing. A miss
    // leaves the guess where it was.
    const std::ptrdiff_t line = index.find(lines, key, NoCaseHash()(key));
    if (line >= 0)
        nextGuess = static_cast<std::size_t>(line) + 1;
    return line;
}

void IniFile::Section::append(Line line) {
    // The line goes in first because insert reads the key through `lines`.
    lines.push_back(std::move(line));
    if (lines.back().hasKey &&
        !index.insert(lines, lines.size() - 1, NoCaseHash()(lines.back().key())))
        duplicateKeys = true;
}

IniFile IniFile::parse(std::string_view text) {
    // Editors may save with a UTF-8 byte-order mark, which would hide the first section.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    IniFile ini;
    Section* current = nullptr;
    forEachLine(text, [&](std::string_view raw) {
        const std::string_view line = trimControls(raw);
        if (line.empty() || line.front() == ';')
            return;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            // The pointer stays valid when later sections are added, since a deque doesn't move
            // its elements on emplace_back. A header that occurs again continues the earlier
            // section instead of starting a second one.
            current = &ini.sectionFor(trimControls(line.substr(1, line.size() - 2)));
            return;
        }
        // Lines before the first section header belong nowhere and are dropped.
        if (!current)
            return;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            // A line without "=" can't be found by key, but it keeps its place and toText writes
            // it back.
            current->lines.push_back(Line{std::string(line), 0, false});
            return;
        }
        const std::string_view key = trimControls(line.substr(0, eq));
        const std::string_view value = trimControls(line.substr(eq + 1));
        // "Count = 10" is stored as "Count=10" with key length 5, so its value starts at offset 6.
        Line entry{std::string(), static_cast<std::uint32_t>(key.size()), true};
        entry.text.reserve(key.size() + 1 + value.size());
        entry.text.append(key).append(1, '=').append(value);
        current->lines.push_back(std::move(entry));
    });
    // Indexing once the line counts are known spares the rehashing.
    for (Section& section : ini.sections_) {
        section.index.reserve(section.lines, section.lines.size());
        for (std::size_t i = 0; i < section.lines.size(); ++i)
            if (section.lines[i].hasKey &&
                !section.index.insert(section.lines, i, NoCaseHash()(section.lines[i].key())))
                section.duplicateKeys = true;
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
                out += line.key();
                out += '=';
                appendWithoutLineBreaks(out, line.value());
            } else {
                out += line.text;
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

const IniFile::Section* IniFile::findSection(std::string_view name) const {
    // Sections are never removed, so a remembered number stays right. The size check covers an
    // image that has no sections yet.
    if (lastSection_ < sections_.size() && NoCaseEqual()(sections_[lastSection_].name, name))
        return &sections_[lastSection_];
    const auto it = sectionIndex_.find(name);
    if (it == sectionIndex_.end())
        return nullptr;
    lastSection_ = it->second;
    return &sections_[it->second];
}

IniFile::Section& IniFile::sectionFor(std::string_view name) {
    if (const auto it = sectionIndex_.find(name); it != sectionIndex_.end())
        return sections_[it->second];
    Section& added = sections_.emplace_back();
    added.name.assign(name);
    // The map's key is a view of the stored name, not of the argument, whose text may be gone
    // after the call. The name must therefore be assigned before this and not be changed later.
    sectionIndex_.emplace(added.name, sections_.size() - 1);
    return added;
}

std::optional<std::string_view> IniFile::find(std::string_view section,
                                              std::string_view key) const {
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const std::ptrdiff_t line = s->lineOf(key);
    if (line < 0)
        return std::nullopt;
    // The view points into the stored line. It holds only until a write to this section, which may
    // change that line or move the lines when one is appended.
    return s->lines[static_cast<std::size_t>(line)].value();
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    return std::string(find(section, key).value_or(fallback));
}

std::int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                                  std::int32_t fallback) const {
    const auto value = find(section, key);
    if (!value)
        return fallback;
    // A "0x" prefix is hexadecimal only when digits follow it; the integer-text rule
    // handles both that and plain decimal.
    return intTextOr(*value, fallback);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    // Any number other than 0 is true.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Both checks come before sectionFor, which creates a missing section. A refused name would
    // otherwise leave an empty section behind.
    checkKey(key);
    checkSectionName(section);
    Section& s = sectionFor(section);
    if (const std::ptrdiff_t line = s.lineOf(key); line >= 0) {
        Line& existing = s.lines[static_cast<std::size_t>(line)];
        // Cuts the text back to "key=" and keeps the key as the file spells it. Writing 12 over
        // "Count=10" leaves "Count=", then gives "Count=12".
        existing.text.resize(existing.keyLength + 1);
        existing.text.append(value);
        return;
    }
    Line entry{std::string(key), static_cast<std::uint32_t>(key.size()), true};
    entry.text.append(1, '=').append(value);
    s.append(std::move(entry));
}

void IniFile::writeInteger(std::string_view section, std::string_view key, std::int64_t value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

// The views point into the stored lines, with the same lifetime as those from find. A repeated key
// is listed once for each of its lines.
std::vector<std::string_view> IniFile::keys(std::string_view section) const {
    std::vector<std::string_view> out;
    if (const Section* s = findSection(section)) {
        out.reserve(s->lines.size());
        for (const Line& line : s->lines)
            if (line.hasKey)
                out.emplace_back(line.key());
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

std::size_t IniFile::keyCount(std::string_view section) const {
    const Section* s = findSection(section);
    // Lines without a key count too, so this can exceed the number of names that keys returns.
    return s ? s->lines.size() : 0;
}

std::string numberedKey(std::string_view prefix, std::int64_t n) {
    std::string key(prefix);
    key += std::to_string(n);
    return key;
}

} // namespace kestrix
