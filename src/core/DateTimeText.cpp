/*
 * Turns a LocalDateTime into text by walking a format string one run of equal characters at a
 * time. formatDateTime expands ShortDateFormat and, unless the time is midnight, LongTimeFormat,
 * and both expansions draw their separators and AM/PM strings from the settings passed in. With
 * the conventions filled in here, 5 March 2024 at 14:07:09 becomes "3/5/2024 2:07:09 PM". No state
 * is kept between calls.
 */
#include "core/DateTimeText.h"

#include <string_view>

namespace kestrix {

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
    // This has to be known before the loop starts, because in "h:mm:ss AMPM" the hour is written
    // before the marker is reached.
    const bool twelveHour = format.find("AMPM") != std::string_view::npos;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        // A run is one token, so "yyyy" is handled once with run 4. It is at least 1, which
        // guarantees that `i += run` moves the loop forward.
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
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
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
            // The run of "A" is only 1 here, so it is set to 4 to step over the whole marker.
            // Otherwise the "M" that follows would be expanded as the month.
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
    // Milliseconds don't count: half a second past midnight still gives the date alone.
    if (when.hour != 0 || when.minute != 0 || when.second != 0)
        text += " " + expand(settings.LongTimeFormat, when, settings);
    return text;
}

} // namespace kestrix
