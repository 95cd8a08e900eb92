#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kestrix {

// `rect` fitted to the available area of the screen at `anchor` (else the primary screen), as
// fitToArea fits it: no smaller than `minimum`, a rect that fits left exactly as it is.
// Unchanged when there is no screen at all.
QRect fittedToScreen(QRect rect, QPoint anchor, QSize minimum);

// The frame a window manager puts around `window` is known only once it shows: from then on,
// once, the whole frame is fitted to the screen as well, the client area no smaller than
// `minimum`, so that a place that fits only without its frame still shows the window's edges
// and buttons. Nothing happens when no frame comes within a few seconds (no window manager).
void fitFrameOnceShown(QWidget& window, QSize minimum);

} // namespace kestrix
