#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kestrix {

// `rect` fitted to the available area of the screen at `anchor` (else the primary screen), as
// fitToArea fits it: no smaller than `minimum`, a rect that fits left exactly as it is.
// Unchanged when there is no screen at all.
QRect fittedToScreen(QRect rect, QPoint anchor, QSize minimum);

} // namespace kestrix
