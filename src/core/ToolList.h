#pragma once

#include "core/ToolTable.h"
#include "handles/FuncClasses.h"

#include <cstddef>

namespace kestrix {

// The handle range of the tool list: one handle per row, so it is also the most rows the
// add commands accept.
inline constexpr THandleGenerator::THandle kMinToolHandle = 1;
inline constexpr THandleGenerator::THandle kMaxToolHandle = 5000;

// A generator set up for tool handles: random numbers in 1..5000, giving up after 5000 tries.
THandleGenerator makeToolHandleGenerator();

// A free tool handle from `handles`, registered there: the generator's random pick, or, when
// its search gives up while free handles remain, the lowest free one. 0 only when every
// handle of the range is taken.
THandleGenerator::THandle allocateToolHandle(THandleGenerator& handles);

// Told before and after every change of a ToolList, so that a view can follow row by row
// (a Qt model with beginInsertRows/endInsertRows and the like). Rows are tool numbers.
class ToolListObserver {
public:
    virtual ~ToolListObserver() = default;
    // Rows first..last (inclusive) are about to be inserted there.
    virtual void aboutToInsert(std::size_t /*first*/, std::size_t /*last*/) {}
    virtual void inserted() {}
    virtual void aboutToRemove(std::size_t /*row*/) {}
    virtual void removed() {}
    // `to` is the row's index after the move.
    virtual void aboutToMove(std::size_t /*from*/, std::size_t /*to*/) {}
    virtual void moved() {}
    virtual void changed(std::size_t /*row*/) {}
    virtual void aboutToReset() {}
    virtual void reset() {}
};

// The one owner of the tool table and of the handles its rows hold. Every change goes
// through here, so the rows and the handle set never disagree and an observer sees each one.
// Row indexes must be valid; an invalid one throws std::out_of_range before anything changes.
class ToolList {
public:
    ToolList();

    const ToolTable& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    const ToolRow& operator[](std::size_t row) const { return rows_[row]; }

    THandleGenerator& handles() { return handles_; }
    const THandleGenerator& handles() const { return handles_; }

    // True when the list holds as many rows as the handle range allows, or every handle is
    // taken, so no further row can get its own.
    bool full() const { return rows_.size() >= limit() || handles_.AllHandlesAllocated(); }
    // The most rows the handle range allows.
    std::size_t limit() const;

    // At most one observer; nullptr stops notifications.
    void setObserver(ToolListObserver* observer) { observer_ = observer; }

    // Appends `row` with a newly allocated handle ("0" when none is free); returns its row.
    std::size_t append(ToolRow row);
    // Appends the rows in order, each with a newly allocated handle, while the list is not
    // full; one insertion for the observer. Returns how many were appended.
    std::size_t appendRows(const std::vector<ToolRow>& rows);
    // Appends a copy of `row` with a handle of its own; returns the copy's row.
    std::size_t duplicate(std::size_t row);
    // Deletes the row and gives its handle back to the generator.
    void remove(std::size_t row);
    // Moves one row so that it ends up at index `to`; every other row keeps its order.
    void move(std::size_t from, std::size_t to);
    // Overwrites every field but the handle, which stays with the row.
    void replace(std::size_t row, const ToolRow& fields);
    // Takes a whole table whose handles are already registered (a settings load).
    void assign(ToolTable rows);
    // Takes a whole table with the generator that holds its handles (a load read ahead).
    void assign(ToolTable rows, THandleGenerator handles);

private:
    void check(std::size_t row) const;

    ToolTable rows_;
    THandleGenerator handles_;
    ToolListObserver* observer_ = nullptr;
};

} // namespace kestrix
