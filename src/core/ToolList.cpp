/*
 * Keeps the table of tool rows and the generator of their handles in step, and tells one observer
 * about changes. Rows that join through append(), appendRows() or duplicate() get a fresh handle,
 * remove() gives it back, and replace() and move() leave it with its row; assign() takes rows as
 * they come. Indexes are checked, and memory for new rows is reserved, before the first notice, so
 * that a change announced to the observer is not broken off by either.
 */
#include "core/ToolList.h"

#include "core/IntText.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kestrix {

namespace {
// Notifies when there is an observer; the call sites stay one line each.
template <typename F> void tell(ToolListObserver* observer, F&& f) {
    if (observer)
        f(*observer);
}
} // namespace

THandleGenerator makeToolHandleGenerator() {
    THandleGenerator generator;
    generator.SetMinHandle(kMinToolHandle);
    generator.SetMaxHandle(kMaxToolHandle);
    generator.NumberOfAllocationsToCancel = kMaxToolHandle - kMinToolHandle + 1;
    return generator;
}

THandleGenerator::THandle allocateToolHandle(THandleGenerator& handles) {
    // Handle 0 lies outside the range 1..5000, so it can stand for failure.
    if (const THandleGenerator::THandle random = handles.AllocateHandle())
        return random;
    // With most handles taken, thousands of random tries can all miss the few free ones.
    if (handles.AllHandlesAllocated())
        return 0;
    for (THandleGenerator::THandle h = handles.GetMinHandle(); h <= handles.GetMaxHandle(); ++h)
        if (!handles.HandleExists(h))
            return handles.RegisterHandle(h);
    return 0;
}

ToolList::ToolList() : handles_(makeToolHandleGenerator()) {}

std::size_t ToolList::limit() const {
    return static_cast<std::size_t>(handles_.GetMaxHandle()) - handles_.GetMinHandle() + 1;
}

void ToolList::check(std::size_t row) const {
    if (row >= rows_.size())
        throw std::out_of_range("tool number " + std::to_string(row) + " out of range");
}

// The row is taken by value, so duplicate() can pass an element of rows_: the copy exists before
// the vector grows.
std::size_t ToolList::append(ToolRow row) {
    row[ToolField::ToolHandle] = std::to_string(allocateToolHandle(handles_));
    const std::size_t at = rows_.size();
    rows_.reserve(at + 1); // a failing allocation happens before the observer is told
    tell(observer_, [&](ToolListObserver& o) { o.aboutToInsert(at, at); });
    rows_.push_back(std::move(row));
    tell(observer_, [](ToolListObserver& o) { o.inserted(); });
    return at;
}

std::size_t ToolList::appendRows(const std::vector<ToolRow>& rows) {
    // The handles first, so that the observer hears of exactly the rows that come.
    std::vector<ToolRow> added;
    for (const ToolRow& row : rows) {
        // rows_ has not grown yet, so the rows collected here are counted in. With 4998 rows and
        // five to add, two get handles and the observer is told 4998 to 4999.
        if (size() + added.size() >= limit() || handles_.AllHandlesAllocated())
            break;
        added.push_back(row);
        added.back()[ToolField::ToolHandle] = std::to_string(allocateToolHandle(handles_));
    }
    if (added.empty())
        return 0;
    const std::size_t first = rows_.size();
    rows_.reserve(first + added.size());
    tell(observer_, [&](ToolListObserver& o) { o.aboutToInsert(first, first + added.size() - 1); });
    for (ToolRow& row : added)
        rows_.push_back(std::move(row));
    tell(observer_, [](ToolListObserver& o) { o.inserted(); });
    return added.size();
}

std::size_t ToolList::duplicate(std::size_t row) {
    check(row);
    return append(rows_[row]);
}

void ToolList::remove(std::size_t row) {
    check(row);
    // Read before the erase destroys the row. A row that got "0" because no handle was free has
    // none to give back.
    const std::int32_t handle = intTextOr(rows_[row][ToolField::ToolHandle], 0);
    tell(observer_, [&](ToolListObserver& o) { o.aboutToRemove(row); });
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    if (handle > 0)
        handles_.ReleaseHandle(static_cast<THandleGenerator::THandle>(handle));
    tell(observer_, [](ToolListObserver& o) { o.removed(); });
}

void ToolList::move(std::size_t from, std::size_t to) {
    check(from);
    check(to);
    if (from == to)
        return;
    tell(observer_, [&](ToolListObserver& o) { o.aboutToMove(from, to); });
    // Rotating the stretch between the two indexes shifts the rows in between by one. A B C D from
    // 0 to 2 becomes B C A D; from 3 to 1 it becomes A D B C.
    const auto first = rows_.begin();
    if (from < to)
        std::rotate(first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    else
        std::rotate(first + static_cast<std::ptrdiff_t>(to),
                    first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
    tell(observer_, [](ToolListObserver& o) { o.moved(); });
}

void ToolList::replace(std::size_t row, const ToolRow& fields) {
    check(row);
    // Built aside first, so fields may refer to this very row and a failing copy leaves the old
    // row whole.
    ToolRow updated = fields;
    updated[ToolField::ToolHandle] = rows_[row][ToolField::ToolHandle];
    rows_[row] = std::move(updated);
    tell(observer_, [&](ToolListObserver& o) { o.changed(row); });
}

void ToolList::assign(ToolTable rows) {
    tell(observer_, [](ToolListObserver& o) { o.aboutToReset(); });
    rows_ = std::move(rows);
    tell(observer_, [](ToolListObserver& o) { o.reset(); });
}

void ToolList::assign(ToolTable rows, THandleGenerator handles) {
    // Set before the rows, so that the generator already matches them when the observer hears
    // reset().
    handles_ = std::move(handles);
    assign(std::move(rows));
}

} // namespace kestrix
