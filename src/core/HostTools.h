#pragma once

#include "core/DateTimeText.h"
#include "core/IniFile.h"
#include "core/ToolTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// A host IDE's tools.ini: section "Tools" with Count and, per slot i, the keys File<i>,
// Parameters<i>, ShortCut<i> and Name<i>. A slot is free when its File key is present and
// empty; a slot without a File key is not free.
inline constexpr std::string_view kHostToolsFileName = "tools.ini";
inline constexpr int kRebuiltSlotCount = 10;

// Kestrix's own entry in a host's list.
struct SelfEntry {
    std::string file;       // the running executable's full path
    std::string parameters; // the all-macros argument string
    std::string name;       // the application title
    // Every program by which the list may already start this Kestrix (itself and its client,
    // from an install made while "Keep ready" was the other way).
    std::vector<std::string> sameKestrix;
};

// The second entry a host's list may hold: the same Kestrix started with --again before the
// all-macros string, which starts the tool chosen last without a menu.
inline constexpr std::string_view kAgainEntryName = "Kestrix Again";
SelfEntry againEntryOf(const SelfEntry& self);
// Whether a slot's parameters are the again entry's.
bool startsAgain(std::string_view parameters);

// -2 when Count is missing, empty, not a number or -2; -1 when no slot is free; else the
// lowest free slot.
int lowestFreeSlot(const IniFile& tools);

// The lowest slot whose File starts this Kestrix (one of `self.sameKestrix`, or
// `self.file`) the way `self` does (with --again or without), -1 when none does or Count is
// not usable.
int slotStartingSelf(const IniFile& tools, const SelfEntry& self);

// With `rebuild`: Count=10 and the ten slots in key order, `self` in `slot` and every other
// slot emptied. Without: only the four keys of `slot`. Other keys stay where they are.
void writeSelfEntry(IniFile& tools, int slot, bool rebuild, const SelfEntry& self);

// True when the slot's File, Parameters and Name are exactly `self`'s; a missing key never
// matches.
bool slotHoldsSelf(const IniFile& tools, int slot, const SelfEntry& self);

// Every occurrence of `from` replaced by `to`, left to right, without overlaps.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The most a host's tools.ini may hold: IDEs keep a few dozen short lines there, and a larger
// file is refused before it is read.
inline constexpr std::size_t kMaxHostToolsBytes = 4 * 1024 * 1024;
// The longest name, path or parameters an imported slot may have: longer ones (a hostile or
// broken file) would make a menu entry wider than the screen and slow every pop-up.
inline constexpr std::size_t kMaxImportedValueBytes = 4096;

// One row per slot with a non-empty File value, in slot order: the host's path, name and
// parameters, nothing before or after, no alternative icon, default time-outs, no handle.
// A slot with a value longer than kMaxImportedValueBytes is left out and counted.
struct ImportedTools {
    std::vector<ToolRow> rows;
    std::size_t skipped = 0;
};
ImportedTools importedToolRows(const IniFile& tools);

// "tools_<date and time>.ini" with every "/" and ":" made ".", in US conventions.
std::string backupFileName(const LocalDateTime& when);

} // namespace kestrix
