// What the generic message's sources share, not part of the client
// interface: forced inlining on the paths that write and read every cell, and
// the test seam's verdict on a call.
#pragma once

#include "callzor_testing.h"

#if defined(__GNUC__) || defined(__clang__)
#define CALLZOR_INLINE inline __attribute__((always_inline))
#define CALLZOR_NOINLINE __attribute__((noinline))
#else
#define CALLZOR_INLINE inline
#define CALLZOR_NOINLINE
#endif

// Internal to each source that includes it: the product's sources and the
// test build's compile the same calls with and without the seam.
namespace {

// The test seam's verdict on a GetValue or SetValue: 0, or the code the call
// must fail with. Every call of the library's generic message asks here.
// The seam exists only in the test build of the library.
CALLZOR_INLINE int SeamCode([[maybe_unused]] callzor_testing::Call call, [[maybe_unused]] int tag,
                            [[maybe_unused]] int msgNumber) noexcept {
#if defined(MSGLIB_TEST_SEAMS)
    return callzor_testing::Injected(call, tag, msgNumber);
#else
    return 0;
#endif
}

} // namespace
