/*
 * Converts a tool between its table row of texts and the dialog's typed record by walking
 * kToolFields. The member pointer an entry sets decides the conversion; the handle's entry sets
 * none, so both directions pass it over.
 */
#include "core/ToolTable.h"

#include "core/IntText.h"

namespace kestrix {

ToolRow blankRow() {
    ToolRow row;
    for (const ToolFieldInfo& info : kToolFields) {
        std::string& value = row.fields[static_cast<std::size_t>(info.field)];
        if (info.kind == FieldKind::Flag)
            value = "0";
        else if (info.kind == FieldKind::Timeout)
            value = std::to_string(kDefaultTimeout);
    }
    return row;
}

ToolRow rowFromRecord(const ToolRecord& rec) {
    ToolRow row;
    for (const ToolFieldInfo& info : kToolFields) {
        std::string& value = row.fields[static_cast<std::size_t>(info.field)];
        if (info.text)
            value = rec.*info.text;
        else if (info.flag)
            value = rec.*info.flag ? "1" : "0";
        else if (info.timeout)
            value = std::to_string(rec.*info.timeout);
    }
    return row;
}

// A flag is true only for the exact text "1", so an empty text gives false. A time-out that is not
// a number becomes 10000.
ToolRecord recordFromRow(const ToolRow& row) {
    ToolRecord rec;
    for (const ToolFieldInfo& info : kToolFields) {
        const std::string& value = row.fields[static_cast<std::size_t>(info.field)];
        if (info.text)
            rec.*info.text = value;
        else if (info.flag)
            rec.*info.flag = value == "1";
        else if (info.timeout)
            rec.*info.timeout = intTextOr(value, kDefaultTimeout);
    }
    return rec;
}

} // namespace kestrix
