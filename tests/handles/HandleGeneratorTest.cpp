/*
 * Pins down how THandleGenerator hands out, registers and releases numbers between a minimum and a
 * maximum, with 0 as the answer when a call yields no handle. Tests start from the generator of
 * makeToolHandleGenerator, whose range 1 to 5000 is small enough to fill, or from a default one
 * where other bounds are needed. LastHandle ties the calls together: setting the minimum,
 * registering and allocating can move it, and progressive allocation goes on from it, so the order
 * of calls within a test matters.
 */
#include "core/ToolList.h"
#include "handles/FuncClasses.h"

#include <gtest/gtest.h>
#include <set>

using namespace kestrix;

namespace {

THandleGenerator mainFormGenerator() {
    return kestrix::makeToolHandleGenerator();
}

} // namespace

TEST(HandleGenerator, DefaultsAndMainFormProperties) {
    THandleGenerator g;
    EXPECT_EQ(g.GetMinHandle(), 1024u);
    EXPECT_EQ(g.GetMaxHandle(), 2147483647u);
    EXPECT_EQ(g.GetLastHandle(), 0u);
    EXPECT_TRUE(g.UseRandomize);
    EXPECT_EQ(g.NumberOfAllocationsToCancel, 2147483647u);
    EXPECT_EQ(g.MaxHandleCountToCheckForAvailability, 5000u);
    EXPECT_FALSE(g.ProgressiveAllocation);
    EXPECT_FALSE(g.CheckHandleExistanceOnProgressiveAllocation);

    THandleGenerator main = mainFormGenerator();
    EXPECT_EQ(main.GetMinHandle(), 1u);
    EXPECT_EQ(main.GetMaxHandle(), 5000u);
    EXPECT_EQ(main.GetLastHandle(), 1u) << "the MinHandle setter moves LastHandle from 0";
}

TEST(HandleGenerator, SettersIgnoreInvalidValues) {
    THandleGenerator g = mainFormGenerator();
    // 5000 equals the maximum and is refused like 6000, so the minimum has to stay strictly below
    // the maximum.
    for (std::uint32_t v : {0u, 1u, 5000u, 6000u})
        g.SetMinHandle(v);
    EXPECT_EQ(g.GetMinHandle(), 1u);
    for (std::uint32_t v : {0u, 5000u, 1u})
        g.SetMaxHandle(v);
    EXPECT_EQ(g.GetMaxHandle(), 5000u);
    g.SetMinHandle(4999);
    EXPECT_EQ(g.GetMinHandle(), 4999u);
    EXPECT_EQ(g.GetLastHandle(), 1u) << "LastHandle only follows MinHandle while it is 0";
    // Refused because it equals the minimum: 4999 to 5000 is the narrowest range the setters leave
    // here.
    g.SetMaxHandle(4999);
    EXPECT_EQ(g.GetMaxHandle(), 5000u);
}

TEST(HandleGenerator, RandomAllocationIsUniqueAndInRange) {
    THandleGenerator g = mainFormGenerator();
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 4000; ++i) {
        const auto h = g.AllocateHandle();
        // Candidates are drawn at random, so a call may give up although numbers are free. Even
        // the last call finds at least 1001 of 5000 free, so this is very rare and the bound of
        // 3900 leaves ample room.
        if (h == 0)
            continue;
        EXPECT_TRUE(h >= 1 && h <= 5000);
        EXPECT_TRUE(seen.insert(h).second) << h;
        EXPECT_EQ(g.GetLastHandle(), h);
    }
    EXPECT_GT(seen.size(), 3900u);
    EXPECT_EQ(g.HandleCount(), seen.size());
}

TEST(HandleGenerator, FullRangeFailsAndAlmostFullFailsAboutATthird) {
    THandleGenerator g = mainFormGenerator();
    // Handle 1 can be registered although LastHandle is already 1: the setter moved LastHandle
    // without taking the number.
    for (std::uint32_t h = 1; h <= 5000; ++h)
        ASSERT_EQ(g.RegisterHandle(h), h);
    EXPECT_TRUE(g.AllHandlesAllocated());
    EXPECT_EQ(g.AllocateHandle(), 0u);

    g.ReleaseHandle(2500);
    EXPECT_FALSE(g.AllHandlesAllocated());
    int failures = 0;
    // With 2000 calls the standard deviation of the failure share is about 0.011, so the tolerance
    // of 0.06 spans more than five of them.
    const int calls = 2000;
    for (int i = 0; i < calls; ++i) {
        const auto h = g.AllocateHandle();
        if (h == 0) {
            ++failures;
        } else {
            EXPECT_EQ(h, 2500u);
            // Given back so that each call meets the same set with its single gap at 2500.
            g.ReleaseHandle(h);
        }
    }
    // Only 4999 candidates are tested, so (4999/5000)^4999, about 36.8 %, fail.
    EXPECT_NEAR(static_cast<double>(failures) / calls, 0.368, 0.06);
}

TEST(HandleGenerator, RegisterRefusals) {
    THandleGenerator g = mainFormGenerator();
    EXPECT_EQ(g.RegisterHandle(10), 10u);
    EXPECT_EQ(g.GetLastHandle(), 10u);
    // Zero, a number already taken and one above the maximum: a refusal changes neither the set
    // nor LastHandle.
    for (std::uint32_t refused : {0u, 10u, 5001u}) {
        EXPECT_EQ(g.RegisterHandle(refused), 0u);
        EXPECT_EQ(g.HandleCount(), 1u);
        EXPECT_EQ(g.GetLastHandle(), 10u);
    }
    EXPECT_EQ(g.RegisterHandle(3), 3u);
    EXPECT_EQ(g.GetLastHandle(), 3u) << "LastHandle may move down";
}

TEST(HandleGenerator, ReleaseAndClear) {
    THandleGenerator g = mainFormGenerator();
    g.RegisterHandle(5);
    g.RegisterHandle(6);
    g.ReleaseHandle(77);
    EXPECT_EQ(g.HandleCount(), 2u);
    g.ReleaseHandle(5);
    EXPECT_FALSE(g.HandleExists(5));
    EXPECT_TRUE(g.HandleExists(6));
    EXPECT_EQ(g.GetLastHandle(), 6u);
    g.ClearHandles();
    EXPECT_EQ(g.HandleCount(), 0u);
    EXPECT_FALSE(g.HandleExists(6));
    // Clearing empties the set but leaves LastHandle where it was.
    EXPECT_EQ(g.GetLastHandle(), 6u);
    EXPECT_EQ(g.RegisterHandle(6), 6u) << "ClearHandles then RegisterHandle rebuilds the set";
}

TEST(HandleGenerator, CancelCountOfOne) {
    THandleGenerator g = mainFormGenerator();
    // A limit of one is used up before a candidate is accepted, so allocation fails even with the
    // whole range free.
    g.NumberOfAllocationsToCancel = 1;
    EXPECT_EQ(g.AllocateHandle(), 0u);
    g.ProgressiveAllocation = true;
    EXPECT_EQ(g.AllocateHandle(), 2u) << "progressive without existence test counts nothing";
    g.CheckHandleExistanceOnProgressiveAllocation = true;
    EXPECT_EQ(g.AllocateHandle(), 0u);
}

TEST(HandleGenerator, ProgressiveAllocation) {
    THandleGenerator defaults;
    defaults.ProgressiveAllocation = true;
    EXPECT_EQ(defaults.AllocateHandle(), 1024u);
    EXPECT_EQ(defaults.AllocateHandle(), 1025u);

    THandleGenerator g;
    g.ProgressiveAllocation = true;
    // The minimum goes first: a maximum of 12 would be ignored while the minimum is still 1024. It
    // also moves LastHandle from 0 to 10, so allocation starts at 11 and passes over 10.
    g.SetMinHandle(10);
    g.SetMaxHandle(12);
    EXPECT_EQ(g.AllocateHandle(), 11u);
    g.RegisterHandle(12);
    g.RegisterHandle(10); // LastHandle moves below 11 and 12
    EXPECT_EQ(g.AllocateHandle(), 11u) << "no existence test: a duplicate is handed out";
    g.CheckHandleExistanceOnProgressiveAllocation = true;
    EXPECT_EQ(g.AllocateHandle(), 0u) << "every number of the range is taken";

    THandleGenerator checked;
    checked.ProgressiveAllocation = true;
    checked.CheckHandleExistanceOnProgressiveAllocation = true;
    checked.SetMinHandle(1);
    checked.SetMaxHandle(4);
    checked.RegisterHandle(3);
    // Registered after 3 to bring LastHandle down to 1; in the other order the search would start
    // above 3 and miss 2.
    checked.RegisterHandle(1);
    EXPECT_EQ(checked.AllocateHandle(), 2u);
    EXPECT_EQ(checked.AllocateHandle(), 4u) << "skips the registered 3";
    EXPECT_EQ(checked.AllocateHandle(), 0u);
    checked.ReleaseHandle(2);
    EXPECT_EQ(checked.AllocateHandle(), 0u) << "released lower handles are not reused";

    // The search never wraps at the top of the 32-bit range.
    THandleGenerator top;
    top.ProgressiveAllocation = true;
    top.SetMaxHandle(4294967295u);
    // Puts LastHandle at the largest 32-bit value, where adding one would give 0.
    top.RegisterHandle(4294967295u);
    EXPECT_EQ(top.AllocateHandle(), 0u);
    top.CheckHandleExistanceOnProgressiveAllocation = true;
    EXPECT_EQ(top.AllocateHandle(), 0u);
}

TEST(HandleGenerator, AllHandlesAllocatedFollowsBoundChanges) {
    THandleGenerator g;
    // Has to come before the maximum, since 3 is below the default minimum of 1024 and would be
    // ignored.
    g.SetMinHandle(1);
    g.SetMaxHandle(3);
    g.RegisterHandle(2);
    g.RegisterHandle(3);
    EXPECT_FALSE(g.AllHandlesAllocated());
    // The range shrinks to 2 and 3, both registered, so it counts as full without a new handle; a
    // maximum of 4 opens it again.
    g.SetMinHandle(2);
    EXPECT_TRUE(g.AllHandlesAllocated());
    g.SetMaxHandle(4);
    EXPECT_FALSE(g.AllHandlesAllocated());
}
