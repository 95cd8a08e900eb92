#pragma once

#include <string_view>

namespace kestrix {

// The caption of every message box, the main window's title, and the name under which
// Kestrix installs itself into a host's tool list.
inline constexpr std::string_view kApplicationTitle = "Kestrix";

} // namespace kestrix
