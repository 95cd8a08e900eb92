/*
 * Builds a table of any requested length whose rows differ only in name and handle, so row count
 * alone drives the measured cost.
 */
#pragma once

// The tool table the benchmarks measure with: every row filled as a configured tool would be.
#include "core/ToolTable.h"

#include <string>

inline kestrix::ToolTable sampleTools(int rows) {
    using kestrix::ToolField;
    // Needs rows >= 0: the cast would turn a negative count into a huge size.
    kestrix::ToolTable tools(static_cast<std::size_t>(rows));
    for (int n = 0; n < rows; ++n) {
        kestrix::ToolRow& row = tools[static_cast<std::size_t>(n)];
        row[ToolField::ToolName] = "Tool number " + std::to_string(n);
        row[ToolField::ToolPath] = "/bin/true";
        row[ToolField::RunBeforeTool] = "/opt/missing/before";
        row[ToolField::ToolArguments] = "\"%HEX_FILE_NAME\" \"%PROJECT_FILE_NAME\" %ROW %COLUMN";
        row[ToolField::RunBeforeToolEnabled] = "1";
        row[ToolField::RunAfterToolEnabled] = "0";
        row[ToolField::AlternativeToolIconEnabled] = "1";
        row[ToolField::ToolExecutionTimeout] = "10000";
        row[ToolField::BeforeToolExecutionTimeout] = "-1";
        // Row 0 gets handle 1 and row 4998 gets 4999: unique, and never 0.
        row[ToolField::ToolHandle] = std::to_string(n + 1);
    }
    return tools;
}
