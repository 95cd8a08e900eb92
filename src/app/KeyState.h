#pragma once

// Whether a key is held down right now, as far as this program has seen it: X11 offers no
// asynchronous key state to a client, so key presses and releases that reach any of
// Kestrix's windows are tracked application-wide.
namespace kestrix::keystate {

void install();
bool isEscapeDown();

} // namespace kestrix::keystate
