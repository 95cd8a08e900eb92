#pragma once

// One way for every test to spell a tool: the fields it cares about, by name.
#include "core/ToolTable.h"

#include <initializer_list>
#include <string>
#include <utility>

// `base` with the given fields set; with no base, every other field is empty.
inline kestrix::ToolRow
toolRow(std::initializer_list<std::pair<kestrix::ToolField, std::string>> fields,
        kestrix::ToolRow base = {}) {
    for (const auto& [field, value] : fields)
        base[field] = value;
    return base;
}
