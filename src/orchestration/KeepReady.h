#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrix {

// The XDG autostart entry that starts a resident Kestrix at login.
std::string residentAutostartEntry(const std::string& executable);

// Where that entry lives: $XDG_CONFIG_HOME/autostart/ (else ~/.config/autostart/); nothing
// without a home.
std::optional<std::string> residentAutostartPath();

// "Keep Kestrix ready for a faster menu" turned on: the autostart entry written (FileError
// when it cannot be) and a resident instance started now, for this display.
void startKeepingReady(const std::string& executable);
// Turned off: the autostart entry removed, and the resident instance of this display asked
// to end.
void stopKeepingReady();

// Where a resident instance for `display` logs, once it has let go of its starter's streams:
// $XDG_STATE_HOME/kestrix/resident-<display>.log (~/.local/state by default); "" without a
// home to put it in.
std::string residentLogFile(const std::string& stateHome, const std::string& home,
                            const std::string& display);

// The program a host's tools.ini should start: kestrix-client beside Kestrix while Kestrix is
// kept ready (and the client is there), else Kestrix itself.
std::string programForHost(const std::string& executable, bool keepReady);
// Both programs by which a host's tools.ini may start this Kestrix: itself and its client.
std::vector<std::string> programsForHost(const std::string& executable);

} // namespace kestrix
