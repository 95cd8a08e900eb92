/*
 * Builds a form's tab order by sorting the added controls into reading order and inserting each
 * among the designed ones, whose own order is kept.
 */
#include "app/TabOrder.h"

#include <algorithm>
#include <iterator>

namespace kestrix {

std::vector<std::size_t> tabOrderByPlace(const std::vector<TabPlace>& controls) {
    const auto before = [](const QRect& a, const QRect& b) {
        const bool beside = a.top() <= b.bottom() && b.top() <= a.bottom();
        return beside ? a.left() < b.left() : a.bottom() < b.top();
    };
    std::vector<std::size_t> order;
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < controls.size(); ++i)
        (controls[i].added ? added : order).push_back(i);
    std::stable_sort(added.begin(), added.end(), [&](std::size_t a, std::size_t b) {
        return before(controls[a].place, controls[b].place);
    });
    // Taken last to first, since a later insert at the same spot lands in front: if 3 and 4 both
    // follow 1, inserting 4 and then 3 gives 1, 3, 4.
    for (auto a = added.rbegin(); a != added.rend(); ++a) {
        auto at = order.begin();
        for (auto it = order.begin(); it != order.end(); ++it)
            if (!controls[*it].added && controls[*it].tabStop &&
                before(controls[*it].place, controls[*a].place))
                at = std::next(it);
        order.insert(at, *a);
    }
    return order;
}

} // namespace kestrix
