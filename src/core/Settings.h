#pragma once

#include "core/IniFile.h"
#include "core/Questions.h"
#include "core/ToolTable.h"
#include "handles/FuncClasses.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The user's options, which Kestrix.ini keeps in [Options]; a member's initial value is what
// a missing key gives.
struct Options {
    std::int32_t itemHeight = 0; // -1 none, 0 "16 px", 1 "32 px"
    bool displayHighlighter = true;
    bool displayNoContentString = true;
    bool convertCRLFFromINI = true;
    // A resident instance keeps the menu ready (kestrix-client opens it).
    bool keepReady = false;
    // The command that opens a file at a line from a tool's output, and the terminal that
    // runs a tool whose output goes to one ("" for the defaults).
    std::string openAtLineCommand;
    std::string terminalCommand;
    // The menu offers the tools chosen last first, under "Recent".
    bool recentTools = false;
};

// When an option's key is written: always; only once it differs from its default or the file
// has it (an option added later, so that older files save unchanged); or never (set only by
// hand in the file).
enum class OptionWrite : std::uint8_t { Always, WhenSet, Never };

// One option as the file keeps it: its key in [Options], when it is written, and its member:
// a flag, a choice clamped to [lowest, highest], or a text.
struct OptionInfo {
    std::string_view key;
    OptionWrite written;
    bool Options::*flag = nullptr;
    std::int32_t Options::*choice = nullptr;
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    std::string Options::*text = nullptr;
};

// Every option, in the order a save writes them.
inline constexpr auto kOptionKeys = std::to_array<OptionInfo>({
    {"ItemHeight", OptionWrite::Always, nullptr, &Options::itemHeight, -1, 1},
    {"DisplayHighlighter", OptionWrite::Always, &Options::displayHighlighter},
    {"DisplayNoContentString", OptionWrite::Never, &Options::displayNoContentString},
    {"ConvertCRLFFromINI", OptionWrite::Always, &Options::convertCRLFFromINI},
    {"KeepReady", OptionWrite::WhenSet, &Options::keepReady},
    {"OpenAtLineCommand", OptionWrite::WhenSet, nullptr, nullptr, 0, 0,
     &Options::openAtLineCommand},
    {"TerminalCommand", OptionWrite::WhenSet, nullptr, nullptr, 0, 0, &Options::terminalCommand},
    {"RecentTools", OptionWrite::WhenSet, &Options::recentTools},
});

// The most of Kestrix.ini that is read: thousands of tools take a few MiB; a larger file is
// refused with a clear message instead of filling memory.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024 * 1024;

// Everything Kestrix.ini carries. For loading, width/height/left/top hold the current
// values, which are the defaults for missing keys; for saving, the window's outer size
// and position at that moment.
struct SettingsData : Options {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    ToolTable tools;
    std::vector<std::string> userMacros;
    std::vector<Question> questions;
};

// Fills `data` from the image. The handle set of `handles` is cleared and refilled: stored
// handles are registered (and kept even when refused), missing or non-positive ones are
// replaced by a newly allocated handle. A hand-edited Count far beyond what the file
// defines is capped, so a corrupt file cannot exhaust memory.
void loadSettings(const IniFile& ini, THandleGenerator& handles, SettingsData& data);

// What a settings file was when it was read or written: whether it existed, its size, its
// modification time and a hash of its bytes. Another program changed it when its contents
// differ; a new time alone (a touch) changes nothing that could be lost.
struct FileStamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t hash = 0;

    bool sameContents(const FileStamp& other) const {
        return exists == other.exists && size == other.size && hash == other.hash;
    }
};
// The stamp of a file's bytes (nothing: no file), FNV-1a 64 as the hash.
FileStamp stampOf(const std::optional<std::string>& bytes, std::int64_t modifiedNs);

// The costly part of a load, which needs nothing from the window and so can be done ahead
// on another thread: the image with its tool table and user macros loaded, the tools'
// handles registered in (or allocated from) a new tool handle generator of its own.
struct StoredSettings {
    IniFile ini;
    ToolTable tools;
    std::vector<std::string> userMacros;
    std::vector<Question> questions;
    THandleGenerator handles;
    // The file as it was read.
    FileStamp stamp;
};
// What a flag whose key is missing gives. Kestrix.ini keeps the rule it has always had (see
// kToolFields); files that people write by hand and pass around (a project's tools, a tool
// set) say what they turn on, so there a missing flag is off.
enum class MissingFlags : std::uint8_t { AsStored, Off };
StoredSettings readStoredSettings(IniFile ini, MissingFlags missing = MissingFlags::AsStored);

// Completes a load read ahead: `data` as loadSettings fills it, its lists moved out of
// `stored`, whose generator then holds the handles of data.tools.
void loadSettings(StoredSettings& stored, SettingsData& data);

// Whether a save writes a field's key for row `row` holding `value`: always for the fields
// settings files have always held; for a field added later, only when the value differs
// from what the missing key gives or the file already has the key.
bool fieldKeyWritten(const ToolFieldInfo& info, const std::string& value, std::int32_t row,
                     bool keyPresent);

// The [Tools] section of the image: Count and each row's keys, by the field table's rules.
void saveToolRows(IniFile& ini, const ToolTable& tools);

// Sets every key that Kestrix owns in the image; other keys and sections stay untouched.
void saveSettings(IniFile& ini, const SettingsData& data);

// Number of rows a section's Count may produce: 0 below 1, else at most max(5000, the
// number of keys the section holds).
std::int32_t cappedCount(const IniFile& ini, std::string_view section, std::int32_t count);

} // namespace kestrix
