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

void writeSlot(IniFile& tools, int slot, std::string_view file, std::string_view parameters,
               std::string_view name) {
    tools.writeString(kTools, numberedKey(kFile, slot), file);
    tools.writeString(kTools, numberedKey(kParameters, slot), parameters);
    tools.writeString(kTools, numberedKey(kShortCut, slot), "0");
    tools.writeString(kTools, numberedKey(kName, slot), name);
}

} // namespace

int findFreeToolSlot(const IniFile& tools) {
    const std::int32_t count = tools.readInteger(kTools, kCount, kNoCount);
    if (count == kNoCount)
        return kNoCount;
    const int slots = slotsToRead(tools, count);
    for (int i = 0; i < slots; ++i) {
        const auto file = tools.find(kTools, numberedKey(kFile, i));
        if (file && file->empty())
            return i;
    }
    return -1;
}

void writeSelfToToolsIni(IniFile& tools, int slot, bool rebuild, const SelfEntry& self) {
    if (!rebuild) {
        writeSlot(tools, slot, self.file, self.parameters, self.name);
        return;
    }
    tools.writeInteger(kTools, kCount, kRebuiltSlotCount);
    for (int i = 0; i < kRebuiltSlotCount; ++i) {
        if (i == slot)
            writeSlot(tools, i, self.file, self.parameters, self.name);
        else
            writeSlot(tools, i, "", "", "");
    }
}

bool isSelfInToolSlot(const IniFile& tools, int slot, const SelfEntry& self) {
    const auto file = tools.find(kTools, numberedKey(kFile, slot));
    const auto parameters = tools.find(kTools, numberedKey(kParameters, slot));
    const auto name = tools.find(kTools, numberedKey(kName, slot));
    return file && parameters && name && *file == self.file && *parameters == self.parameters &&
           *name == self.name;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(from, at)) != std::string_view::npos;
         at = found + from.size()) {
        result.append(text.substr(at, found - at));
        result.append(to);
    }
    result.append(text.substr(at));
    return result;
}

std::vector<ToolRow> importedToolRows(const IniFile& tools) {
    std::vector<ToolRow> rows;
    const int slots = slotsToRead(tools, tools.readInteger(kTools, kCount, 0));
    for (int i = 0; i < slots; ++i) {
        std::string file = tools.readString(kTools, numberedKey(kFile, i), "");
        if (file.empty())
            continue;
        ToolRow row;
        row[ToolField::ToolName] = tools.readString(kTools, numberedKey(kName, i), "");
        row[ToolField::ToolPath] = std::move(file);
        row[ToolField::ToolArguments] = tools.readString(kTools, numberedKey(kParameters, i), "");
        row[ToolField::RunBeforeToolEnabled] = "0";
        row[ToolField::RunAfterToolEnabled] = "0";
        row[ToolField::AlternativeToolIconEnabled] = "0";
        row[ToolField::ToolExecutionTimeout] = std::to_string(kDefaultTimeout);
        row[ToolField::BeforeToolExecutionTimeout] = std::to_string(kDefaultTimeout);
        rows.push_back(std::move(row));
    }
    return rows;
}

void FillUSFormatSettings(TFormatSettings& s) {
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.CurrencyString = "$";
    s.CurrencyDecimals = 2;
    s.ThousandSeparator = ',';
    s.DecimalSeparator = '.';
    s.ListSeparator = ',';
    s.DateSeparator = '/';
    s.TimeSeparator = ':';
    s.ShortDateFormat = "M/d/yyyy";
    s.LongDateFormat = "dddd, MMMM dd, yyyy";
    s.ShortTimeFormat = "h:mm AMPM";
    s.LongTimeFormat = "h:mm:ss AMPM";
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
}

namespace {

std::string twoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// Expands the date and time tokens of `format`: d dd M MM yy yyyy h hh n nn m mm (minutes)
// s ss AMPM; "/" and ":" become the separators, anything else is kept.
std::string expand(std::string_view format, const LocalDateTime& t, const TFormatSettings& s) {
    std::string out;
    const bool twelveHour = format.find("AMPM") != std::string_view::npos;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        switch (c) {
        case 'd':
            out += run >= 2 ? twoDigits(t.day) : std::to_string(t.day);
            break;
        case 'M':
            out += run >= 2 ? twoDigits(t.month) : std::to_string(t.month);
            break;
        case 'y':
            out += run >= 3 ? std::to_string(t.year) : twoDigits(t.year % 100);
            break;
        case 'h': {
            int hour = t.hour;
            if (twelveHour)
                hour = hour % 12 == 0 ? 12 : hour % 12;
            out += run >= 2 ? twoDigits(hour) : std::to_string(hour);
            break;
        }
        case 'n':
        case 'm':
            out += run >= 2 ? twoDigits(t.minute) : std::to_string(t.minute);
            break;
        case 's':
            out += run >= 2 ? twoDigits(t.second) : std::to_string(t.second);
            break;
        case 'A':
            if (format.substr(i, 4) == "AMPM") {
                out += t.hour < 12 ? s.TimeAMString : s.TimePMString;
                run = 4;
            } else {
                out.append(run, c);
            }
            break;
        case '/':
            out.append(run, s.DateSeparator);
            break;
        case ':':
            out.append(run, s.TimeSeparator);
            break;
        default:
            out.append(run, c);
        }
        i += run;
    }
    return out;
}

} // namespace

std::string formatDateTime(const LocalDateTime& when, const TFormatSettings& settings) {
    std::string text = expand(settings.ShortDateFormat, when, settings);
    if (when.hour != 0 || when.minute != 0 || when.second != 0)
        text += " " + expand(settings.LongTimeFormat, when, settings);
    return text;
}

std::string backupFileName(const LocalDateTime& when) {
    TFormatSettings us;
    FillUSFormatSettings(us);
    std::string stamp = formatDateTime(when, us);
    std::replace(stamp.begin(), stamp.end(), '/', '.');
    std::replace(stamp.begin(), stamp.end(), ':', '.');
    return "tools_" + stamp + ".ini";
}

} // namespace kestrix
