// Whether two objects of one class hold the same, field for field: every
// double to the bit, set flags and the values behind them, texts to their
// last byte, lists, nested messages and list elements, down to the bottom.
// The catalogue's comparison under its strictest rule; used by the sweeps
// and the fuzzer.
#pragma once

#include <cstring>
#include <string>

#include "MsgCompare.h"

namespace same_fields {

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first difference between a and b ("mOptStd.dStrike: 1.5 | 2.5"), or ""
// when they hold the same.
inline std::string FirstDifference(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo &info) {
    std::string first;
    MsgDiff(
        a, b, info,
        [&](const MsgDifference &d) {
            first = std::string(d.path) + ": " + d.left + " | " + d.right;
            return false;
        },
        MsgDiffRule::kState);
    return first;
}

} // namespace same_fields
