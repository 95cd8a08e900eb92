#pragma once

#include <vector>

// The tool table's names for headers that only pass rows and tables on (by reference, or in a
// declaration): a file that reads a row's fields includes core/ToolTable.h itself, so that a
// change to the table's fields rebuilds only the files that use them.
namespace kestrix {

struct ToolRow;
using ToolTable = std::vector<ToolRow>;

} // namespace kestrix
