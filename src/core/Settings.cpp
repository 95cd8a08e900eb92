/*
 * Moves settings between an ini image and SettingsData. A load takes the window and options first,
 * then the lists, whose tool handles are registered in or allocated from a generator;
 * readStoredSettings does the list part ahead and the second loadSettings joins it to the window
 * part. A save writes into the same kind of image, and for some keys it first looks whether the
 * image has them, so it should be given the image that was loaded. Both directions walk
 * kToolFields and kOptionKeys, which hold the key names and the rules for defaults and writing.
 */
#include "core/Settings.h"

#include "core/IntText.h"
#include "core/ToolList.h"
#include "handles/FuncClasses.h"

#include <algorithm>
#include <cctype>

namespace kestrix {

namespace {

constexpr std::string_view kWindow = "Window";
constexpr std::string_view kTools = "Tools";
constexpr std::string_view kUserMacros = "UserMacros";
constexpr std::string_view kOptions = "Options";
constexpr std::string_view kMacroPrefix = "Macro_";
constexpr std::int32_t kMinimumCountCap = 5000;

} // namespace

// An empty file still gets exists = true and the starting hash, so its stamp differs from that of
// no file, which stays all zero and ignores modifiedNs. The multiplication wraps modulo 2^64, as
// FNV-1a expects.
FileStamp stampOf(const std::optional<std::string>& bytes, std::int64_t modifiedNs) {
    FileStamp stamp;
    if (!bytes)
        return stamp;
    stamp.exists = true;
    stamp.size = bytes->size();
    stamp.modifiedNs = modifiedNs;
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : *bytes) {
        // Where char is signed, a byte from 0x80 up would be sign-extended without the cast and
        // change the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    stamp.hash = hash;
    return stamp;
}

std::int32_t cappedCount(const IniFile& ini, std::string_view section, std::int32_t count) {
    if (count < 1)
        return 0;
    // Rows beyond the section's keys would all be defaults, so memory stays proportional to
    // the file whatever Count or a stray high-numbered key says.
    const std::size_t cap = std::max<std::size_t>(kMinimumCountCap, ini.keyCount(section));
    // With 12 keys in the section a Count of 1000000 gives 5000, with 8000 keys it gives 8000, and
    // a Count of 7 gives 7 in both. The result never exceeds count, so it fits the narrower type
    // again.
    return static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(count), cap));
}

namespace {

// What a missing key of a text, flag or time-out field gives row n (a handle is allocated).
std::string missingValue(const ToolFieldInfo& info, std::int32_t n,
                         MissingFlags missing = MissingFlags::AsStored) {
    switch (info.kind) {
    case FieldKind::Text:
        return info.numberedDefault.empty() ? std::string() : numberedKey(info.numberedDefault, n);
    case FieldKind::Flag:
        // The table's missingFlag counts only under AsStored; with Off every missing flag gives
        // "0".
        return info.missingFlag && missing == MissingFlags::AsStored ? "1" : "0";
    case FieldKind::Timeout:
        return std::to_string(kDefaultTimeout);
    case FieldKind::Handle:
        break;
    }
    return {};
}

void loadLists(const IniFile& ini, THandleGenerator& handles, ToolTable& tools,
               std::vector<std::string>& userMacros,
               MissingFlags missing = MissingFlags::AsStored) {
    tools.clear();
    // The generator has to be empty before this image's handles are registered, or those of the
    // previous table would still count as taken.
    handles.ClearHandles();
    userMacros.clear();

    const std::int32_t macroCount =
        cappedCount(ini, kUserMacros, ini.readInteger(kUserMacros, "Count", 0));
    userMacros.reserve(static_cast<std::size_t>(macroCount));
    for (std::int32_t n = 0; n < macroCount; ++n) {
        const std::string key = numberedKey(kMacroPrefix, n);
        // A macro without a key takes the key as its name, so the macros after it keep their
        // positions.
        userMacros.push_back(ini.readString(kUserMacros, key, key));
    }

    const std::int32_t toolCount = cappedCount(ini, kTools, ini.readInteger(kTools, "Count", 0));
    tools.resize(static_cast<std::size_t>(toolCount));
    std::string key;
    for (std::int32_t n = 0; n < toolCount; ++n) {
        ToolRow& row = tools[static_cast<std::size_t>(n)];
        const std::string index = std::to_string(n);
        for (const ToolFieldInfo& info : kToolFields) {
            std::string& value = row.fields[static_cast<std::size_t>(info.field)];
            key.assign(info.keyPrefix);
            key += index;
            switch (info.kind) {
            case FieldKind::Text:
                value = ini.readString(kTools, key, missingValue(info, n));
                break;
            case FieldKind::Flag:
                // Rows hold a flag as exactly "1" or "0", the form that the save compares with.
                value =
                    ini.readBool(kTools, key, missingValue(info, n, missing) == "1") ? "1" : "0";
                break;
            case FieldKind::Timeout:
                value = std::to_string(ini.readInteger(kTools, key, kDefaultTimeout));
                break;
            case FieldKind::Handle: {
                // Zero, a negative number and a missing key all mean that the row has no handle
                // yet, so one is allocated.
                const std::int32_t stored = ini.readInteger(kTools, key, 0);
                if (stored > 0)
                    handles.RegisterHandle(static_cast<std::uint32_t>(stored));
                value = std::to_string(stored > 0 ? static_cast<std::uint32_t>(stored)
                                                  : allocateToolHandle(handles));
                break;
            }
            }
        }
    }
}

// The fallbacks differ: a missing window key leaves what data already holds, while a missing
// option key resets the option to its initial value, whatever data held before.
void loadWindowAndOptions(const IniFile& ini, SettingsData& data) {
    data.width = ini.readInteger(kWindow, "Width", data.width);
    data.height = ini.readInteger(kWindow, "Height", data.height);
    data.left = ini.readInteger(kWindow, "Left", data.left);
    data.top = ini.readInteger(kWindow, "Top", data.top);
    const Options defaults;
    for (const OptionInfo& option : kOptionKeys) {
        // An entry with neither a flag nor a text member must have a choice member, since the last
        // branch uses it untested. The clamp turns an ItemHeight of 7 into 1 and -5 into -1.
        if (option.flag)
            data.*option.flag = ini.readBool(kOptions, option.key, defaults.*option.flag);
        else if (option.text)
            data.*option.text = ini.readString(kOptions, option.key, defaults.*option.text);
        else
            data.*option.choice =
                std::clamp(ini.readInteger(kOptions, option.key, defaults.*option.choice),
                           option.lowest, option.highest);
    }
}

} // namespace

// A key that is present is written even when its value is back at the default, because skipping it
// would leave the old value in the image for the next load.
bool fieldKeyWritten(const ToolFieldInfo& info, const std::string& value, std::int32_t row,
                     bool keyPresent) {
    if (info.written == FieldWrite::Always || keyPresent)
        return true;
    // A flag is set or not: any text but "1" is not set.
    if (info.kind == FieldKind::Flag)
        return (value == "1") != info.missingFlag;
    // For a handle missingValue is empty, so a row's numeric handle always differs from it and is
    // saved.
    return value != missingValue(info, row);
}

void loadSettings(const IniFile& ini, THandleGenerator& handles, SettingsData& data) {
    loadWindowAndOptions(ini, data);
    loadLists(ini, handles, data.tools, data.userMacros);
    data.questions = loadQuestions(ini);
}

StoredSettings readStoredSettings(IniFile ini, MissingFlags missing) {
    // The image is moved first and the lists are then read from stored.ini, since the parameter no
    // longer holds it. The stamp keeps its initial values here.
    StoredSettings stored{std::move(ini), {}, {}, {}, makeToolHandleGenerator(), {}};
    loadLists(stored.ini, stored.handles, stored.tools, stored.userMacros, missing);
    stored.questions = loadQuestions(stored.ini);
    return stored;
}

// Call this once per StoredSettings, because the moves take its lists away.
void loadSettings(StoredSettings& stored, SettingsData& data) {
    loadWindowAndOptions(stored.ini, data);
    data.tools = std::move(stored.tools);
    data.userMacros = std::move(stored.userMacros);
    data.questions = std::move(stored.questions);
}

void saveToolRows(IniFile& ini, const ToolTable& tools) {
    // Keys of rows past the new Count are not removed; Count alone ends the table on loading. If
    // the table grows over them again, they are found present and overwritten.
    ini.writeInteger(kTools, "Count", static_cast<std::int64_t>(tools.size()));
    std::string key;
    for (std::size_t n = 0; n < tools.size(); ++n) {
        const ToolRow& row = tools[n];
        const std::string index = std::to_string(n);
        for (const ToolFieldInfo& info : kToolFields) {
            const std::string& value = row.fields[static_cast<std::size_t>(info.field)];
            key.assign(info.keyPrefix);
            key += index;
            if (!fieldKeyWritten(info, value, static_cast<std::int32_t>(n),
                                 ini.find(kTools, key).has_value()))
                continue;
            if (info.kind == FieldKind::Flag)
                ini.writeBool(kTools, key, value == "1");
            else
                ini.writeString(kTools, key, value);
        }
    }
}

void saveSettings(IniFile& ini, const SettingsData& data) {
    ini.writeInteger(kWindow, "Width", data.width);
    ini.writeInteger(kWindow, "Height", data.height);
    ini.writeInteger(kWindow, "Left", data.left);
    ini.writeInteger(kWindow, "Top", data.top);

    saveToolRows(ini, data.tools);

    ini.writeInteger(kUserMacros, "Count", static_cast<std::int64_t>(data.userMacros.size()));
    for (std::size_t n = 0; n < data.userMacros.size(); ++n)
        ini.writeString(kUserMacros, numberedKey(kMacroPrefix, static_cast<std::int64_t>(n)),
                        data.userMacros[n]);
    saveQuestions(ini, data.questions);

    const Options defaults;
    for (const OptionInfo& option : kOptionKeys) {
        const bool isDefault = option.flag   ? data.*option.flag == defaults.*option.flag
                               : option.text ? data.*option.text == defaults.*option.text
                                             : data.*option.choice == defaults.*option.choice;
        // WhenSet skips a key only if the value is the default and the image lacks the key.
        // Turning KeepReady off again therefore writes it, where skipping would leave the old
        // setting in force.
        if (option.written == OptionWrite::Never || (option.written == OptionWrite::WhenSet &&
                                                     isDefault && !ini.find(kOptions, option.key)))
            continue;
        if (option.flag)
            ini.writeBool(kOptions, option.key, data.*option.flag);
        else if (option.text)
            ini.writeString(kOptions, option.key, data.*option.text);
        else
            ini.writeInteger(kOptions, option.key, data.*option.choice);
    }
}

} // namespace kestrix
