#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The fields of a tool, in the order the settings file stores them; kToolFields below says
// how each is kept.
enum class ToolField : std::size_t {
    ToolName,
    ToolPath,
    RunBeforeTool,
    RunAfterTool,
    AlternativeToolIcon,
    ToolArguments,
    RunBeforeToolArguments,
    RunAfterToolArguments,
    RunBeforeToolEnabled,
    RunAfterToolEnabled,
    AlternativeToolIconEnabled,
    ToolExecutionTimeout,
    BeforeToolExecutionTimeout,
    ToolHandle,
    ToolOutput,     // where the output goes: toolOutputText's texts, empty as "inherit"
    AskBeforeStart, // "1": the resolved chain is shown for a last look before it starts
    ShowWhen,       // the condition on the macro values under which the menu offers the tool
    OutputPatterns, // the tool's own message forms for its output window (storedOutputPatterns)
    WorkingFolder,  // the folder every step runs in, macros allowed; empty: each program's own
    Environment,    // NAME=value;... set for the tool's steps (parseEnvironment)
    StopOnFailure,  // "1": a failed step keeps the later ones from starting
};

// Milliseconds a time-out stands for when its text is missing or not a number; also what a
// new separator gets.
inline constexpr std::int32_t kDefaultTimeout = 10000;

// One tool without its handle, as the add/edit dialog takes and gives it back: texts as
// they are, flags as booleans, time-outs as numbers.
struct ToolRecord {
    std::string ToolName;
    std::string ToolPath;
    std::string RunBeforeTool;
    std::string RunAfterTool;
    std::string AlternativeToolIcon;
    std::string ToolArguments;
    std::string RunBeforeToolArguments;
    std::string RunAfterToolArguments;
    bool RunBeforeToolEnabled = false;
    bool RunAfterToolEnabled = false;
    bool AlternativeToolIconEnabled = false;
    std::int32_t ToolExecutionTimeout = 0;
    std::int32_t BeforeToolExecutionTimeout = 0;
    std::string ToolOutput;
    bool AskBeforeStart = false;
    std::string ShowWhen;
    std::string OutputPatterns;
    std::string WorkingFolder;
    std::string Environment;
    bool StopOnFailure = false;

    bool operator==(const ToolRecord&) const = default;
};

// How a field is stored: a text as it is; a flag "1" or "0" in the table, a boolean in the
// file; a time-out as decimal milliseconds; the handle as its decimal number.
enum class FieldKind : std::uint8_t { Text, Flag, Timeout, Handle };

// When a field's key is written. Fields that settings files have always held are written for
// every tool; a field added later is written only where it differs from what a missing key
// gives (or where the file already has the key), so a file written before the field existed
// is saved unchanged.
enum class FieldWrite : std::uint8_t { Always, WhenSet };

// Everything that is said once per field: the settings key, how the value is kept, what a
// missing key gives (a text's default is this prefix and the row number, or empty), the
// field's place in the dialog's record (the one member that matches its kind), when its key
// is written, and for a flag what a missing key gives.
struct ToolFieldInfo {
    ToolField field;
    std::string_view keyPrefix;
    FieldKind kind;
    std::string_view numberedDefault = {};
    std::string ToolRecord::*text = nullptr;
    bool ToolRecord::*flag = nullptr;
    std::int32_t ToolRecord::*timeout = nullptr;
    FieldWrite written = FieldWrite::Always;
    bool missingFlag = true;
};

inline constexpr auto kToolFields = std::to_array<ToolFieldInfo>({
    {ToolField::ToolName, "ToolName_", FieldKind::Text, "Tool_", &ToolRecord::ToolName},
    {ToolField::ToolPath, "ToolPath_", FieldKind::Text, "UnspecifiedPathForTool_",
     &ToolRecord::ToolPath},
    {ToolField::RunBeforeTool, "RunBeforeTool_", FieldKind::Text, {}, &ToolRecord::RunBeforeTool},
    {ToolField::RunAfterTool, "RunAfterTool_", FieldKind::Text, {}, &ToolRecord::RunAfterTool},
    {ToolField::AlternativeToolIcon,
     "AlternativeToolIcon_",
     FieldKind::Text,
     {},
     &ToolRecord::AlternativeToolIcon},
    {ToolField::ToolArguments, "ToolArguments_", FieldKind::Text, {}, &ToolRecord::ToolArguments},
    {ToolField::RunBeforeToolArguments,
     "RunBeforeToolArguments_",
     FieldKind::Text,
     {},
     &ToolRecord::RunBeforeToolArguments},
    {ToolField::RunAfterToolArguments,
     "RunAfterToolArguments_",
     FieldKind::Text,
     {},
     &ToolRecord::RunAfterToolArguments},
    {ToolField::RunBeforeToolEnabled,
     "RunBeforeToolEnabled_",
     FieldKind::Flag,
     {},
     nullptr,
     &ToolRecord::RunBeforeToolEnabled},
    {ToolField::RunAfterToolEnabled,
     "RunAfterToolEnabled_",
     FieldKind::Flag,
     {},
     nullptr,
     &ToolRecord::RunAfterToolEnabled},
    {ToolField::AlternativeToolIconEnabled,
     "AlternativeToolIconEnabled_",
     FieldKind::Flag,
     {},
     nullptr,
     &ToolRecord::AlternativeToolIconEnabled},
    {ToolField::ToolExecutionTimeout,
     "ToolExecutionTimeout_",
     FieldKind::Timeout,
     {},
     nullptr,
     nullptr,
     &ToolRecord::ToolExecutionTimeout},
    {ToolField::BeforeToolExecutionTimeout,
     "BeforeToolExecutionTimeout_",
     FieldKind::Timeout,
     {},
     nullptr,
     nullptr,
     &ToolRecord::BeforeToolExecutionTimeout},
    {ToolField::ToolHandle, "ToolHandle_", FieldKind::Handle},
    {ToolField::ToolOutput,
     "ToolOutput_",
     FieldKind::Text,
     {},
     &ToolRecord::ToolOutput,
     nullptr,
     nullptr,
     FieldWrite::WhenSet},
    {ToolField::AskBeforeStart,
     "AskBeforeStart_",
     FieldKind::Flag,
     {},
     nullptr,
     &ToolRecord::AskBeforeStart,
     nullptr,
     FieldWrite::WhenSet,
     false},
    {ToolField::ShowWhen,
     "ShowWhen_",
     FieldKind::Text,
     {},
     &ToolRecord::ShowWhen,
     nullptr,
     nullptr,
     FieldWrite::WhenSet},
    {ToolField::OutputPatterns,
     "OutputPatterns_",
     FieldKind::Text,
     {},
     &ToolRecord::OutputPatterns,
     nullptr,
     nullptr,
     FieldWrite::WhenSet},
    {ToolField::WorkingFolder,
     "WorkingFolder_",
     FieldKind::Text,
     {},
     &ToolRecord::WorkingFolder,
     nullptr,
     nullptr,
     FieldWrite::WhenSet},
    {ToolField::Environment,
     "Environment_",
     FieldKind::Text,
     {},
     &ToolRecord::Environment,
     nullptr,
     nullptr,
     FieldWrite::WhenSet},
    {ToolField::StopOnFailure,
     "StopOnFailure_",
     FieldKind::Flag,
     {},
     nullptr,
     &ToolRecord::StopOnFailure,
     nullptr,
     FieldWrite::WhenSet,
     false},
});

inline constexpr std::size_t kToolFieldCount = kToolFields.size();

namespace detail {
constexpr bool fieldsInStoredOrder() {
    for (std::size_t i = 0; i < kToolFields.size(); ++i)
        if (kToolFields[i].field != static_cast<ToolField>(i))
            return false;
    return true;
}
} // namespace detail
// Entry i describes field i: rows index their texts by field, and a save writes each row's
// keys in this order, which existing settings files show.
static_assert(detail::fieldsInStoredOrder());

// One row of the tool table: every field as text. Flags are "1" or "0", time-outs and
// the handle decimal integers. Keeping a whole row in one record means adding, removing
// or moving a tool can never leave the fields of different tools out of step.
struct ToolRow {
    std::array<std::string, kToolFieldCount> fields;

    std::string& operator[](ToolField f) { return fields[static_cast<std::size_t>(f)]; }
    const std::string& operator[](ToolField f) const { return fields[static_cast<std::size_t>(f)]; }

    bool isSeparator() const { return (*this)[ToolField::ToolName] == "-"; }
};

// Row n is tool number n: its menu position minus two, its grid row and its image index.
using ToolTable = std::vector<ToolRow>;

// A row with nothing in it yet: empty texts, every part switched off, default time-outs, no
// handle. Separators and imported tools start from it.
ToolRow blankRow();

// Between the table's texts and the dialog's record: flags "1"/"0", time-outs in decimal.
// The row's handle is left empty; the list gives or keeps it.
ToolRow rowFromRecord(const ToolRecord& rec);
ToolRecord recordFromRow(const ToolRow& row);

} // namespace kestrix
