#pragma once

namespace kestrix::platform {

// What a program Kestrix becomes or starts by other means than posix_spawn gets, set in this
// process just before the exec: each signal's default disposition, an empty signal mask, and
// every descriptor past 2 closed by the exec. Async-signal-safe.
void restoreProgramState();

} // namespace kestrix::platform
