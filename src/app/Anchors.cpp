/*
 * Lays out child widgets by recomputing each from its designed rectangle, not from its last
 * position, so rounding doesn't build up over resizes. place() records the rectangle and apply()
 * maps both axes through fit(). setGeometry() goes the other way through unfit() and rewrites the
 * record. An event filter on the followed widget calls apply() when it resizes.
 */
#include "app/Anchors.h"

#include <QEvent>
#include <QWidget>

namespace kestrix {

namespace {

// One axis: returns {start, length} for the current window extent.
std::pair<int, int> fit(int start, int length, int designedExtent, int extent, bool nearEdge,
                        bool farEdge) {
    // With start 10, length 80 and designed extent 200, the far gap is 110. At extent 300, both
    // edges give {10, 180}, far alone {110, 80}, neither {35, 80}.
    const int farGap = designedExtent - (start + length);
    if (nearEdge && farEdge)
        return {start, std::max(0, extent - start - farGap)};
    if (farEdge)
        return {extent - farGap - length, length};
    if (nearEdge)
        return {start, length};
    // The centre keeps its fraction of the extent while the length stays fixed; max() avoids
    // dividing by zero.
    const double centre = (start + length / 2.0) / std::max(1, designedExtent);
    return {static_cast<int>(centre * extent - length / 2.0), length};
}

} // namespace

Anchoring::Anchoring(QWidget* window, QSize designedClient)
    : QObject(window), window_(window), designedClient_(designedClient) {
    window->installEventFilter(this);
}

void Anchoring::place(QWidget* child, QRect designed, int anchors) {
    // Entries are never removed and hold plain pointers, so a child must outlive any later layout.
    placed_.push_back(Placed{child, designed, anchors});
    child->setGeometry(designed);
    apply();
}

void Anchoring::apply() {
    const QSize size = window_->size();
    for (const Placed& p : placed_) {
        const auto [x, w] = fit(p.designed.x(), p.designed.width(), designedClient_.width(),
                                size.width(), p.anchors & AnchorLeft, p.anchors & AnchorRight);
        const auto [y, h] = fit(p.designed.y(), p.designed.height(), designedClient_.height(),
                                size.height(), p.anchors & AnchorTop, p.anchors & AnchorBottom);
        p.child->setGeometry(x, y, w, h);
    }
}

namespace {

// Inverse of fit(): the designed {start, length} that gives `start`, `length` at `extent`.
std::pair<int, int> unfit(int start, int length, int designedExtent, int extent, bool nearEdge,
                          bool farEdge) {
    const int farGap = extent - (start + length);
    if (nearEdge && farEdge)
        return {start, designedExtent - start - farGap};
    if (farEdge)
        return {designedExtent - farGap - length, length};
    if (nearEdge)
        return {start, length};
    // Undoes the example in fit(): {35, 80} at 300 has its centre at 0.25, which gives {10, 80} at
    // 200.
    const double centre = (start + length / 2.0) / std::max(1, extent);
    return {static_cast<int>(centre * designedExtent - length / 2.0), length};
}

} // namespace

void Anchoring::setGeometry(QWidget* child, QRect current) {
    const QSize size = window_->size();
    for (Placed& p : placed_) {
        if (p.child != child)
            continue;
        const auto [x, w] = unfit(current.x(), current.width(), designedClient_.width(),
                                  size.width(), p.anchors & AnchorLeft, p.anchors & AnchorRight);
        const auto [y, h] = unfit(current.y(), current.height(), designedClient_.height(),
                                  size.height(), p.anchors & AnchorTop, p.anchors & AnchorBottom);
        p.designed = QRect(x, y, w, h);
    }
    // Set directly, so truncation in unfit() can't shift the child now; an unplaced child is moved
    // too, but not tracked.
    child->setGeometry(current);
}

void Anchoring::follow(QWidget* area) {
    // Only one widget is watched at a time; designedClient_ stays the reference size for `area`.
    window_->removeEventFilter(this);
    window_ = area;
    area->installEventFilter(this);
    apply();
}

bool Anchoring::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize)
        apply();
    // The resize is not consumed, so the widget still handles it.
    return QObject::eventFilter(watched, event);
}

} // namespace kestrix
