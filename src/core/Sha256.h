#pragma once

#include <string>
#include <string_view>

namespace kestrix {

// SHA-256 of some bytes as 64 lowercase hex digits: where a file's contents decide what may
// run, a hash that nobody can match with other contents.
std::string sha256Hex(std::string_view bytes);

} // namespace kestrix
