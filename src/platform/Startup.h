#pragma once

namespace kestrix::platform {

// Makes the process safe to run however it was started, before anything opens a file or a
// connection: each of the standard streams 0, 1 and 2 that is closed gets /dev/null (or the
// next file opened, such as the display's connection, would take its number and receive
// every log line), and a write to a pipe whose reader has gone fails with an error instead
// of ending the program.
void prepareProcess();

} // namespace kestrix::platform
