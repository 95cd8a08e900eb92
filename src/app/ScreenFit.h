#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace kestrix {

class Anchoring;

// `rect` fitted to the available area of the screen at `anchor` (else the primary screen), as
// fitToArea fits it: no smaller than `minimum`, a rect that fits left exactly as it is.
// Unchanged when there is no screen at all.
QRect fittedToScreen(QRect rect, QPoint anchor, QSize minimum);

// `minimum`, made no larger than the available area of the screen at `anchor` (else the
// primary screen) less `margins` (a frame): what a window can have there.
QSize minimumOnScreen(QSize minimum, QPoint anchor, QSize margins = QSize(0, 0));

// For a screen smaller than a window's designed minimum: the window's child widgets move into
// a scroll area that fills it, on a page of at least `minimum` that grows with the window, so
// the window can be as small as the screen and every control is still reached. `anchoring`
// then places them on that page. Returns the page; a window that has one keeps it.
QWidget* scrollContents(QWidget& window, QSize minimum, Anchoring& anchoring);

// A window about to show on a screen smaller than its `minimum`: its contents scroll on a page
// of at least `page` (see scrollContents) and it is made to fit the screen's available area.
// A screen with room changes nothing.
void fitWithScrolling(QWidget& window, QSize minimum, QSize page, Anchoring& anchoring);

// The frame a window manager puts around `window` is known only once it shows: from then on,
// once, the whole frame is fitted to the screen as well, the client area no smaller than
// `minimum`, so that a place that fits only without its frame still shows the window's edges
// and buttons. Nothing happens when no frame comes within a few seconds (no window manager).
void fitFrameOnceShown(QWidget& window, QSize minimum);

} // namespace kestrix
