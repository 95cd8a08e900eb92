/*
 * Keeps the handles in use and picks new ones within FMinHandle to FMaxHandle, either upward from
 * the last one or at random. FHandles lists them, FCounts says how often each occurs, and
 * FDistinctInRange counts the different ones inside the range; Append and ReleaseHandle keep the
 * three in step, and a moved bound needs a recount. A result of 0 means that no handle was given.
 * The random engine is shared by the whole process under a lock.
 */
#include "handles/FuncClasses.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace kestrix {

namespace ProcessRandom {

namespace {
// Settings are loaded on a thread of their own while the window makes its generator.
std::mutex engineLock;

// Callers must hold engineLock, since seeding and drawing both change the instance. Until
// Randomize is called it has the default seed and gives the same sequence in each run.
std::mt19937& engine() {
    static std::mt19937 instance;
    return instance;
}
} // namespace

void Randomize() {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::lock_guard lock(engineLock);
    engine().seed(static_cast<std::uint32_t>(ticks));
}

std::uint32_t Random(std::uint32_t range) {
    // For 0, range - 1 would wrap to 4294967295. Both bounds of the distribution are inclusive, so
    // a range of 10 gives 0 to 9.
    if (range == 0)
        return 0;
    const std::lock_guard lock(engineLock);
    return std::uniform_int_distribution<std::uint32_t>(0, range - 1)(engine());
}

} // namespace ProcessRandom

THandleGenerator::THandleGenerator() = default;

void THandleGenerator::Append(THandle handle) {
    FHandles.push_back(handle);
    if (++FCounts[handle] == 1 && InRange(handle))
        ++FDistinctInRange;
    FLastHandle = handle;
}

void THandleGenerator::RecountDistinctInRange() {
    FDistinctInRange = 0;
    for (const auto& [handle, count] : FCounts)
        if (InRange(handle))
            ++FDistinctInRange;
}

THandleGenerator::THandle THandleGenerator::AllocateHandle() {
    if (FMinHandle > FMaxHandle)
        return 0;
    if (UseRandomize)
        ProcessRandom::Randomize();

    const std::size_t setSizeBefore = FHandles.size();
    const bool checkAvailability = setSizeBefore <= MaxHandleCountToCheckForAvailability;
    std::uint32_t attempts = 0;
    THandle candidate = FLastHandle;
    for (;;) {
        if (ProgressiveAllocation) {
            // Counted in 64 bits: after the top of the 32-bit range there is nothing, not 0.
            const std::uint64_t next =
                std::max<std::uint64_t>(std::uint64_t{candidate} + 1, FMinHandle);
            if (next > FMaxHandle)
                return 0;
            candidate = static_cast<THandle>(next);
            // Without the check a handle already in use can be taken again, which is why FCounts
            // holds counts.
            if (!CheckHandleExistanceOnProgressiveAllocation)
                break;
        } else {
            const std::uint32_t range = FMaxHandle - FMinHandle + 1;
            candidate = FMinHandle + ProcessRandom::Random(range);
        }
        if (++attempts >= NumberOfAllocationsToCancel)
            return 0;
        if (checkAvailability && AllHandlesAllocated())
            return 0;
        if (!HandleExists(candidate))
            break;
    }
    Append(candidate);
    return candidate;
}

THandleGenerator::THandle THandleGenerator::RegisterHandle(THandle handle) {
    if (HandleExists(handle) || handle > FMaxHandle || handle < FMinHandle || handle == 0)
        return 0;
    Append(handle);
    return handle;
}

void THandleGenerator::ReleaseHandle(THandle handle) {
    const auto counted = FCounts.find(handle);
    if (counted == FCounts.end())
        return;
    // The last entry fills the gap, so the order is not kept: 3, 7, 9 without 3 becomes 9, 7. The
    // search cannot miss, because FCounts has an entry only while FHandles holds the handle.
    const auto first = std::find(FHandles.begin(), FHandles.end(), handle);
    *first = FHandles.back();
    FHandles.pop_back();
    if (--counted->second == 0) {
        FCounts.erase(counted);
        if (InRange(handle))
            --FDistinctInRange;
    }
}

bool THandleGenerator::HandleExists(THandle handle) const {
    return FCounts.find(handle) != FCounts.end();
}

// FLastHandle stays, so progressive allocation goes on after the last handle instead of starting
// again at the minimum.
void THandleGenerator::ClearHandles() {
    FHandles.clear();
    FCounts.clear();
    FDistinctInRange = 0;
}

bool THandleGenerator::AllHandlesAllocated() const {
    if (FMaxHandle < FMinHandle)
        return true;
    return FDistinctInRange == static_cast<std::uint64_t>(FMaxHandle - FMinHandle) + 1;
}

// The new minimum must lie below the current maximum. To go from 1-10 to 20-30, the maximum has to
// be set first.
void THandleGenerator::SetMinHandle(THandle value) {
    if (value == FMinHandle || value >= FMaxHandle || value == 0)
        return;
    FMinHandle = value;
    if (FLastHandle == 0)
        FLastHandle = value;
    RecountDistinctInRange();
}

void THandleGenerator::SetMaxHandle(THandle value) {
    if (value == FMaxHandle || value <= FMinHandle || value == 0)
        return;
    FMaxHandle = value;
    RecountDistinctInRange();
}

} // namespace kestrix
