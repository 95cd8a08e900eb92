#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrix {

// A section or key name that would not read back as itself: writing it could add lines or
// sections of its own choosing to the file.
class IniNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// In-memory image of an INI file with Kestrix's reading and writing rules: lines trimmed,
// blank and ";" lines dropped, section and key names matched without regard to case,
// order of sections and keys kept, new keys appended to their section and new sections
// after the others. A hash index beside the ordered lines keeps large files linear.
class IniFile {
public:
    IniFile() = default;
    // The indexes point into the stored lines, so an image moves but is never copied.
    IniFile(IniFile&&) = default;
    IniFile& operator=(IniFile&&) = default;
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Reads text with CR LF, LF or CR line ends; a leading UTF-8 byte-order mark is skipped.
    static IniFile parse(std::string_view text);

    // Each section as "[name]", its lines, then one empty line; CR LF line ends.
    // A line break inside a value is written as a blank so it cannot break the layout.
    std::string toText() const;

    // Nothing when the section or the key is missing.
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // Decimal, or hexadecimal for a value of three or more characters starting "0x"/"0X".
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // A key holding CR, LF or "=", starting with "[" or ";", or with blanks or control
    // characters at either end, and a section name holding CR, LF, "[" or "]" or blanks at
    // either end, are refused with IniNameError and nothing is written: each would read back
    // as another key, another section or a comment.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Number of lines in a section (0 when the section is missing).
    std::size_t keyCount(std::string_view section) const;

    // Keys of a section in file order (empty when the section is missing).
    std::vector<std::string_view> keys(std::string_view section) const;

    std::vector<std::string> sectionNames() const;

private:
    // One allocation per line: the line's text is "key=value" (or a line without a key).
    struct Line {
        std::string text;
        std::uint32_t keyLength = 0;
        bool hasKey = true;

        std::string_view key() const { return std::string_view(text).substr(0, keyLength); }
        std::string_view value() const {
            return hasKey ? std::string_view(text).substr(keyLength + 1) : std::string_view();
        }
    };

    struct NoCaseHash {
        std::size_t operator()(std::string_view text) const;
    };
    struct NoCaseEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };

    // Open-addressing index from key to its first line. It stores line numbers and hash
    // tags only, and compares keys against the lines themselves, so it never holds pointers
    // into texts that a later write may move.
    class KeyIndex {
    public:
        std::ptrdiff_t find(const std::vector<Line>& lines, std::string_view key,
                            std::size_t hash) const;
        // False when the key was already present.
        bool insert(const std::vector<Line>& lines, std::size_t line, std::size_t hash);
        void reserve(const std::vector<Line>& lines, std::size_t count);

    private:
        struct Slot {
            std::uint32_t linePlusOne = 0;
            std::uint32_t tag = 0;
        };
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    struct Section {
        std::string name;
        std::vector<Line> lines;
        KeyIndex index;
        bool duplicateKeys = false;
        // Readers and writers mostly go through a section in file order, so the line after
        // the last one found is tried before the index: it saves a cache-missing probe per
        // key on large files.
        mutable std::size_t nextGuess = 0;

        // Line of the first entry with this key, or -1.
        std::ptrdiff_t lineOf(std::string_view key) const;
        void append(Line line);
    };

    const Section* findSection(std::string_view name) const;
    Section& sectionFor(std::string_view name);

    // Sections never move inside the deque, so the section index can view their names.
    std::deque<Section> sections_;
    std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual> sectionIndex_;
    // Reads go to one section many times in a row; its index spares hashing the name each time.
    mutable std::size_t lastSection_ = 0;
};

// A key name followed by a number, as lists are stored: "Macro_3", "File7".
std::string numberedKey(std::string_view prefix, std::int64_t n);

} // namespace kestrix
