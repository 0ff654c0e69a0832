// The allocator of the allocation-failure test programs: it counts
// allocations and the bytes in use, and fails a chosen allocation on request;
// the library's allocations come through it too (counting_allocator.cpp
// replaces the global operator new and delete). A program links that file
// once.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct AllocatorState {
    long long live = 0;    // allocations not yet released
    long long bytes = 0;   // bytes they hold
    long long counted = 0; // allocations since the failure was armed
    long long failAt = 0;  // the allocation to fail, 0 for none
};
inline AllocatorState g_alloc;

inline long long g_failing = 0; // the allocation that Failing makes fail
inline bool g_reached = false;  // whether some Failing got that far

// Runs f with allocation number g_failing failing; the test's own set-up and
// checks run outside it.
// An exception that escapes f still disarms the failure, so that the test
// can report it.
template <class F>
void Failing(F &&f) {
    struct Disarm {
        ~Disarm() {
            if (g_alloc.counted >= g_alloc.failAt) g_reached = true;
            g_alloc.failAt = 0;
        }
    } disarm;
    g_alloc.counted = 0;
    g_alloc.failAt = g_failing;
    f();
}

// Runs op with the 1st, 2nd, ... allocation of its Failing parts failing
// until they run through without reaching the failure. Every object op makes
// is released by its end, so that a leak shows as a change in the count of
// live allocations.
inline void EveryAllocationFails(const std::function<void()> &op) {
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const long long live = g_alloc.live;
        g_failing = n;
        g_reached = false;
        op();
        EXPECT_EQ(g_alloc.live, live) << "leak";
        if (!g_reached) return;
        ASSERT_LT(n, 100000);
    }
}
