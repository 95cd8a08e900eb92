#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace kestrix {

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

// Keeps child widgets at their designed places while their window is resized: an anchored
// edge keeps its distance to the same window edge; a side with neither edge anchored keeps
// its relative position.
class Anchoring : public QObject {
public:
    // `designedClient` is the client size the designed places refer to.
    Anchoring(QWidget* window, QSize designedClient);

    void place(QWidget* child, QRect designed, int anchors);
    // Moves a placed child to `current` for the window's present size; its anchors then
    // keep it there relative to the anchored edges.
    void setGeometry(QWidget* child, QRect current);
    void apply();
    // The places follow `area` from now on (the widget the children were moved into).
    void follow(QWidget* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QWidget* child;
        QRect designed;
        int anchors;
    };
    QWidget* window_;
    QSize designedClient_;
    std::vector<Placed> placed_;
};

} // namespace kestrix
