#pragma once

// The one crossing between core's 8-bit texts and Qt's strings. Files may hold UTF-8 or the
// Windows code page their tools were written in, so both read sensibly and come back as
// they were.
#include <QString>
#include <string>
#include <string_view>

namespace kestrix {

// UTF-8 sequences as what they encode; every other byte as the Windows-1252 character of
// that code.
QString fromLocal(std::string_view text);

// UTF-8.
std::string toLocal(const QString& text);

// The bytes for a text that a window showed from `original`: `original` itself while the
// text is unchanged, so bytes that are not UTF-8 return byte for byte; an edited text as
// UTF-8.
std::string toLocalKeeping(const QString& shown, const std::string& original);

} // namespace kestrix
