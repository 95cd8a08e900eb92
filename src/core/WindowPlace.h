#pragma once

namespace kestrix {

// A rectangle on the screen, in pixels.
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// A window restored from the settings, fitted to the available area of the screen it opens
// on: moved in so that it starts inside the area, then made no larger than the area, though
// never smaller than its designed minimum (where the area is smaller still, its top-left
// corner stays inside, so the close box and the first controls can be reached). A window that
// fits stays exactly as stored.
ScreenRect fitToArea(ScreenRect stored, ScreenRect area, int minimumWidth, int minimumHeight);

} // namespace kestrix
