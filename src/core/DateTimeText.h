#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrix {

// A local date and time, as the clock gives it.
struct LocalDateTime {
    int year = 0;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..59
    int millisecond = 0;
};

// Formatting conventions, the part of them that date and time texts use.
struct TFormatSettings {
    std::uint8_t CurrencyFormat = 0;
    std::uint8_t NegCurrFormat = 0;
    std::string CurrencyString;
    std::uint8_t CurrencyDecimals = 0;
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    char ListSeparator = ',';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::vector<std::string> ShortMonthNames;
    std::vector<std::string> LongMonthNames;
    std::vector<std::string> ShortDayNames;
    std::vector<std::string> LongDayNames;
};

// Fixed English (United States) conventions, whatever the user's own.
void FillUSFormatSettings(TFormatSettings& settings);

// The general date-time form: the short date, then, unless the time of day is exactly
// midnight to the second, one blank and the long time.
std::string formatDateTime(const LocalDateTime& when, const TFormatSettings& settings);

} // namespace kestrix
