#include "core/WindowPlace.h"

#include <algorithm>

namespace kestrix {

namespace {
// One axis: a span of `length` from `start`, fitted into [areaStart, areaStart + areaLength).
void fitSpan(int& start, int& length, int areaStart, int areaLength, int minimum) {
    length = std::max(minimum, std::min(length, areaLength));
    const int last = areaStart + areaLength - length; // the latest start that still fits
    start = std::max(areaStart, std::min(start, last));
}
} // namespace

ScreenRect fitToArea(ScreenRect stored, ScreenRect area, int minimumWidth, int minimumHeight) {
    if (area.width <= 0 || area.height <= 0)
        return stored;
    ScreenRect fitted = stored;
    fitSpan(fitted.left, fitted.width, area.left, area.width, minimumWidth);
    fitSpan(fitted.top, fitted.height, area.top, area.height, minimumHeight);
    return fitted;
}

} // namespace kestrix
