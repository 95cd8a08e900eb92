#pragma once

#include <QRect>
#include <cstddef>
#include <vector>

namespace kestrix {

// A control of a designed form, for its tab order: where it stands, whether Tab stops at it,
// and whether it was added to the design.
struct TabPlace {
    QRect place;
    bool tabStop = true;
    bool added = false;
};

// The controls' indexes in tab order: the designed ones in their given order, each added one
// after the designed tab stop latest in that order of those that come before it in reading
// order (wholly above, or beside and further left); first when there is none. Added controls
// that follow the same one keep their reading order.
std::vector<std::size_t> tabOrderByPlace(const std::vector<TabPlace>& controls);

} // namespace kestrix
