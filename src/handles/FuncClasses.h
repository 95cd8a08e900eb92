#pragma once

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

namespace kestrix {

// Process-wide pseudo-random generator shared by everything that draws random numbers
// (handle allocation, fake tool generation), so that a reseed affects them all alike. Safe
// to use from several threads.
namespace ProcessRandom {
// Reseeds from the low 32 bits of the high-resolution clock.
void Randomize();
// Uniform in 0 .. range - 1; range 0 yields 0.
std::uint32_t Random(std::uint32_t range);
} // namespace ProcessRandom

// Hands out unique 32-bit handles from [MinHandle, MaxHandle] and remembers those in use.
// 0 is never a handle: every operation that yields one yields 0 for "none".
class THandleGenerator {
public:
    using THandle = std::uint32_t;

    THandleGenerator();

    THandle AllocateHandle();
    THandle RegisterHandle(THandle handle);
    void ReleaseHandle(THandle handle);
    bool HandleExists(THandle handle) const;
    void ClearHandles();
    bool AllHandlesAllocated() const;

    THandle GetMinHandle() const { return FMinHandle; }
    THandle GetMaxHandle() const { return FMaxHandle; }
    // Ignored unless the value differs from the current one, is not 0 and keeps
    // MinHandle < MaxHandle.
    void SetMinHandle(THandle value);
    void SetMaxHandle(THandle value);

    THandle GetLastHandle() const { return FLastHandle; }
    std::size_t HandleCount() const { return FHandles.size(); }

    bool UseRandomize = true;
    std::uint32_t NumberOfAllocationsToCancel = 2147483647;
    std::uint32_t MaxHandleCountToCheckForAvailability = 5000;
    bool ProgressiveAllocation = false;
    bool CheckHandleExistanceOnProgressiveAllocation = false;

private:
    void Append(THandle handle);
    bool InRange(THandle handle) const { return handle >= FMinHandle && handle <= FMaxHandle; }
    void RecountDistinctInRange();

    // The set in order of arrival, with a count per value beside it so that membership
    // and "every number of the range is taken" are answered without scanning.
    std::vector<THandle> FHandles;
    std::unordered_map<THandle, std::uint32_t> FCounts;
    std::uint64_t FDistinctInRange = 0;

    THandle FMinHandle = 1024;
    THandle FMaxHandle = 2147483647;
    THandle FLastHandle = 0;
};

} // namespace kestrix
