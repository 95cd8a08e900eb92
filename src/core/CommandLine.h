#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// Splits a command-line text into items: characters with codes up to 32 separate items
// outside double quotes; a double quote toggles a quoted run and is dropped. An item made of
// quotes only ("") is an empty item and keeps its place, so later values never slide.
std::vector<std::string> splitCommandLine(std::string_view text);

// The number of macro values on a command line: every argument after the program itself.
std::size_t argumentCountOf(const std::vector<std::string>& arguments);

// What one program start may carry on Linux: one argument, and all of them together.
inline constexpr std::size_t kMaxArgumentBytes = 128 * 1024;
inline constexpr std::size_t kMaxArgumentsBytes = 2 * 1024 * 1024;

// An argument text that grew past what a program start may carry.
class ArgumentsTooLong : public std::length_error {
public:
    using std::length_error::length_error;
};

// The parts of a path value that may follow a macro's name: ":dir" its folder (without a
// final separator; "." when it names none), ":name" its file name, ":stem" that name without
// its last extension, ":ext" that extension (without its dot; a leading dot starts no
// extension). '/' and '\' both separate folders, so the Windows path a tool under Wine
// receives splits the same way as a Unix one.
inline constexpr std::array<std::string_view, 4> kPathParts = {":dir", ":name", ":stem", ":ext"};
// One part (one of kPathParts) of a path value.
std::string pathPart(std::string_view value, std::string_view part);

// Replaces, for each macro i in order, every occurrence of its name by argument i + 1
// (arguments[0] is the program itself); a name followed by a path part (":stem"...) is
// replaced, with the part, by that part of the value. Entries are applied one after another
// on the text as changed so far; within one entry occurrences are found left to right, with
// exact case, and an inserted value is not searched again. Macros without an argument stay as
// they are.
// Throws ArgumentsTooLong as soon as the text passes `limit` bytes, since values holding
// macro names can make the chained replacement grow without end.
std::string replaceMacros(std::string text, const std::vector<std::string>& macros,
                          const std::vector<std::string>& arguments,
                          std::size_t limit = kMaxArgumentBytes);

} // namespace kestrix
