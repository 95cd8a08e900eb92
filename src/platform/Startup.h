#pragma once

#include <string>
#include <vector>

namespace kestrix::platform {

// Makes the process safe to run however it was started, before anything opens a file or a
// connection: each of the standard streams 0, 1 and 2 that is closed gets /dev/null (or the
// next file opened, such as the display's connection, would take its number and receive
// every log line), and a write to a pipe whose reader has gone fails with an error instead
// of ending the program.
void prepareProcess();

// Programs started from now on get the environment this process has now, whatever it later
// changes in its own (the display platform it picks, a session bus it cannot use): tools
// see what Kestrix received.
void keepEnvironmentForPrograms();

// What a connection to the session bus would meet.
enum class SessionBus {
    // It answers, it is not there (connecting fails at once), or its kind of address cannot
    // be checked.
    Usable,
    // The bus named by DBUS_SESSION_BUS_ADDRESS takes a connection but does not answer within
    // the time-out (a stopped or hung bus): a connection to it would hold up whoever makes it
    // for its own long time-out.
    Silent,
    // No address, no bus in the user's runtime folder ($XDG_RUNTIME_DIR/bus, a socket of
    // this user's) and no dbus-launch, in `launcherFolder` or on PATH, to start one: a
    // connection could only fail, after starting a process that looks for the launcher.
    Missing,
};
SessionBus sessionBusState(int timeoutMs, const std::string& launcherFolder = "/usr/bin");
// What a silent or missing bus's address is replaced with in Kestrix's own environment: an
// address that fails at once (an unset one would let a connection start a bus of its own).
inline constexpr const char* kSetAsideBusAddress = "disabled:";

// For a program that stays running after whoever started it has ended: a session of its own
// (unless it leads a process group already, as a shell's job does), so that ending the
// starter's group or terminal does not end it; standard input from /dev/null; standard
// output and error to `logFile`, made anew, or added to where `append` (its folder too;
// /dev/null when it cannot be), so that a pipe the starter reads is let go; and / as its
// working folder.
void detachFromStarter(const std::string& logFile, bool append = false);

// The folder the process was started in; empty when it cannot be told.
std::string currentFolder();

// Replaces this process with `program`, given `arguments` (item 0 included), with each
// signal's disposition and mask as a program expects them and no descriptor past 2; returns
// only when that fails, with the system's reason.
std::string becomeProgram(const std::string& program, const std::vector<std::string>& arguments);

// The requests to end that a session sends (SIGTERM, SIGHUP, SIGINT) turned into something an
// event loop can wait for: a descriptor that becomes readable when one came (-1 when none
// could be made). Until stopEndRequests, the process no longer ends on them by itself.
int watchEndRequests();
// The requests that came since the last call, by number.
std::vector<int> takeEndRequests();
// The requests end the process again, as they did before.
void stopEndRequests();

// Waits for one key pressed on the terminal of standard input, taken unbuffered and unechoed;
// returns at once when standard input is closed, or no terminal and nothing comes.
void waitForKey();

} // namespace kestrix::platform
