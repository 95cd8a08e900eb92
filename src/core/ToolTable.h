#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// The fourteen fields of a tool, in the order the settings file stores them.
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
};

inline constexpr std::size_t kToolFieldCount = 14;

// Milliseconds a time-out stands for when its text is missing or not a number; also what a
// new separator gets.
inline constexpr std::int32_t kDefaultTimeout = 10000;

// Key prefix of each field in the "Tools" section, indexed by ToolField.
inline constexpr std::array<std::string_view, kToolFieldCount> kToolKeyPrefixes = {
    "ToolName_",
    "ToolPath_",
    "RunBeforeTool_",
    "RunAfterTool_",
    "AlternativeToolIcon_",
    "ToolArguments_",
    "RunBeforeToolArguments_",
    "RunAfterToolArguments_",
    "RunBeforeToolEnabled_",
    "RunAfterToolEnabled_",
    "AlternativeToolIconEnabled_",
    "ToolExecutionTimeout_",
    "BeforeToolExecutionTimeout_",
    "ToolHandle_",
};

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

} // namespace kestrix
