/*
 * Looks up, writes and imports the numbered tool slots of a host's list, held as an IniFile image.
 * The functions build each key from a prefix and the slot number and bound their scans with
 * slotsToRead. They touch only the image in memory, so loading and saving the file is the caller's
 * part. A Kestrix entry comes in a plain and an "--again" form, and the search for an existing one
 * keeps the two apart.
 */
#include "core/HostTools.h"

#include "core/Settings.h"

#include <algorithm>

namespace kestrix {

namespace {

constexpr std::string_view kTools = "Tools";
constexpr std::string_view kCount = "Count";
constexpr std::string_view kFile = "File";
constexpr std::string_view kParameters = "Parameters";
constexpr std::string_view kShortCut = "ShortCut";
constexpr std::string_view kName = "Name";
// Count's value when it is missing or not a number.
constexpr std::int32_t kNoCount = -2;

// The slots worth reading: a huge Count in a small file costs nothing.
int slotsToRead(const IniFile& tools, std::int32_t count) {
    return cappedCount(tools, kTools, count);
}

// All four keys are written even for an emptied slot. That leaves its File key present and empty,
// which is what lowestFreeSlot looks for.
void writeSlot(IniFile& tools, int slot, std::string_view file, std::string_view parameters,
               std::string_view name) {
    tools.writeString(kTools, numberedKey(kFile, slot), file);
    tools.writeString(kTools, numberedKey(kParameters, slot), parameters);
    tools.writeString(kTools, numberedKey(kShortCut, slot), "0");
    tools.writeString(kTools, numberedKey(kName, slot), name);
}

} // namespace

int lowestFreeSlot(const IniFile& tools) {
    const std::int32_t count = tools.readInteger(kTools, kCount, kNoCount);
    if (count == kNoCount)
        return kNoCount;
    const int slots = slotsToRead(tools, count);
    for (int i = 0; i < slots; ++i) {
        // find is used instead of readString because it tells a missing key from an empty one, and
        // only the empty one marks a free slot. With File0 set and File1 empty the result is 1.
        const auto file = tools.find(kTools, numberedKey(kFile, i));
        if (file && file->empty())
            return i;
    }
    return -1;
}

// The plain parameters follow the prefix unchanged, so both entries name the same file and hand
// over the same macros.
SelfEntry againEntryOf(const SelfEntry& self) {
    return {self.file, "--again " + self.parameters, std::string(kAgainEntryName),
            self.sameKestrix};
}

bool startsAgain(std::string_view parameters) {
    // The blank belongs to the prefix, so a longer option that merely begins with "--again"
    // doesn't match.
    return parameters.starts_with("--again ");
}

int slotStartingSelf(const IniFile& tools, const SelfEntry& self) {
    const std::int32_t count = tools.readInteger(kTools, kCount, kNoCount);
    if (count == kNoCount)
        return -1;
    const int slots = slotsToRead(tools, count);
    for (int i = 0; i < slots; ++i) {
        const auto file = tools.find(kTools, numberedKey(kFile, i));
        const auto parameters = tools.find(kTools, numberedKey(kParameters, i));
        // Paths are compared exactly, case included. A missing Parameters key counts as empty and
        // so as the plain form, and both sides must be of the same form, or updating one entry
        // could overwrite the other.
        if (file && !file->empty() &&
            (*file == self.file ||
             std::ranges::find(self.sameKestrix, *file) != self.sameKestrix.end()) &&
            startsAgain(parameters.value_or(std::string_view())) == startsAgain(self.parameters))
            return i;
    }
    return -1;
}

void writeSelfEntry(IniFile& tools, int slot, bool rebuild, const SelfEntry& self) {
    // Count is left alone here, so the slot should be one that Count already covers.
    if (!rebuild) {
        writeSlot(tools, slot, self.file, self.parameters, self.name);
        return;
    }
    tools.writeInteger(kTools, kCount, kRebuiltSlotCount);
    // `slot` must lie in 0..9 for a rebuild, since no other slot is visited and `self` would not
    // be written at all.
    for (int i = 0; i < kRebuiltSlotCount; ++i) {
        if (i == slot)
            writeSlot(tools, i, self.file, self.parameters, self.name);
        else
            writeSlot(tools, i, "", "", "");
    }
}

bool slotHoldsSelf(const IniFile& tools, int slot, const SelfEntry& self) {
    const auto file = tools.find(kTools, numberedKey(kFile, slot));
    const auto parameters = tools.find(kTools, numberedKey(kParameters, slot));
    const auto name = tools.find(kTools, numberedKey(kName, slot));
    return file && parameters && name && *file == self.file && *parameters == self.parameters &&
           *name == self.name;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would be found at every position without moving `at` forward, and the loop
    // below would never end.
    if (from.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    // The search resumes after the match in the source text, so inserted text is never searched
    // again. Replacing "aa" by "b" in "aaa" gives "ba".
    for (std::size_t found; (found = text.find(from, at)) != std::string_view::npos;
         at = found + from.size()) {
        result.append(text.substr(at, found - at));
        result.append(to);
    }
    result.append(text.substr(at));
    return result;
}

ImportedTools importedToolRows(const IniFile& tools) {
    ImportedTools imported;
    // Unlike the searches above, a Count that is missing or not a number is simply taken as 0.
    const int slots = slotsToRead(tools, tools.readInteger(kTools, kCount, 0));
    for (int i = 0; i < slots; ++i) {
        std::string file = tools.readString(kTools, numberedKey(kFile, i), "");
        if (file.empty())
            continue;
        ToolRow row = blankRow();
        row[ToolField::ToolName] = tools.readString(kTools, numberedKey(kName, i), "");
        row[ToolField::ToolPath] = std::move(file);
        row[ToolField::ToolArguments] = tools.readString(kTools, numberedKey(kParameters, i), "");
        // Sizes are in bytes, and a value of exactly the limit is still accepted. Slots with an
        // empty File were passed over earlier and don't add to `skipped`.
        if (row[ToolField::ToolName].size() > kMaxImportedValueBytes ||
            row[ToolField::ToolPath].size() > kMaxImportedValueBytes ||
            row[ToolField::ToolArguments].size() > kMaxImportedValueBytes) {
            ++imported.skipped;
            continue;
        }
        imported.rows.push_back(std::move(row));
    }
    return imported;
}

std::string backupFileName(const LocalDateTime& when) {
    TFormatSettings us;
    // Fixed conventions make the separators known, so the two replacements below catch them all.
    // "/" would be read as a folder separator, and Windows doesn't allow ":" in file names. The
    // result looks like "tools_3.5.2024 2.07.09 PM.ini".
    FillUSFormatSettings(us);
    std::string stamp = formatDateTime(when, us);
    std::replace(stamp.begin(), stamp.end(), '/', '.');
    std::replace(stamp.begin(), stamp.end(), ':', '.');
    return "tools_" + stamp + ".ini";
}

} // namespace kestrix
