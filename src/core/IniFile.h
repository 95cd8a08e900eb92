#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrix {

// In-memory image of an INI file with Kestrix's reading and writing rules: lines trimmed,
// blank and ";" lines dropped, section and key names matched without regard to case,
// order of sections and keys kept, new keys appended to their section and new sections
// after the others. A hash index beside the ordered lines keeps large files linear.
class IniFile {
public:
    IniFile() = default;

    // Reads text with CR LF, LF or CR line ends.
    static IniFile parse(std::string_view text);

    // Each section as "[name]", its lines, then one empty line; CR LF line ends.
    // A line break inside a value is written as a blank so it cannot break the layout.
    std::string toText() const;

    // Null when the section or the key is missing.
    const std::string* find(std::string_view section, std::string_view key) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // Decimal, or hexadecimal for a value of three or more characters starting "0x"/"0X".
    std::int32_t readInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, std::int64_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Keys of a section in file order (empty when the section is missing).
    std::vector<std::string_view> keys(std::string_view section) const;

    std::vector<std::string> sectionNames() const;

private:
    struct Line {
        std::string key;
        std::string value;
        bool hasKey = true;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
        std::unordered_map<std::string, std::size_t> index; // lower-case key -> first line
    };

    const Section* findSection(std::string_view name) const;
    Section& sectionFor(std::string_view name);

    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_; // lower-case name -> section
};

} // namespace kestrix
