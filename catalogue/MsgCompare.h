// Where two objects differ: every field whose values are not the same (as
// MsgSameValue says), by its path in the words of the failure texts
// (maUnderData[1].mVolData.dVolatility), with what each side holds there.
// MsgEqual is the question whether there is any such difference.
#pragma once

#include <type_traits>

#include "MsgCatalog.h"

// One difference, as texts that live until the report returns.
struct MsgDifference {
    // The field's path, a list element's with its index
    // (maUnderSpecB[1].dBasePrice, daCorrCoeff[3]); empty when the objects are
    // of different classes.
    const char *path;
    // What each side holds there: the value (an integer, the shortest double
    // that reads back to it or NaN, Infinity, -Infinity; true or false; a text
    // in double quotes, its quotes, backslashes and control characters
    // escaped as in JSON; {} for a list element with no field set; a class's
    // name when the classes differ), "(unset)" for a field that holds no
    // value, or "(absent)" for an element beyond the end of the side's list.
    // A text too long for the report is cut, ending in "...".
    const char *left;
    const char *right;
};

// What counts as a difference. kValues: the values that the fields hold, as
// MsgSameValue and MsgEqual see them. kState: everything the members keep,
// for tests of the library's own roads: a value behind a clear set flag, a
// text's bytes after a zero byte, the bits of every double (each NaN apart).
enum class MsgDiffRule { kValues, kState };

// Receives each difference in declaration order, depth first, the elements of
// a list in index order; returns false to hear no more.
using MsgDiffReport = bool (*)(const MsgDifference &difference, void *context);

// Reports the differences between a and b to report and returns how many it
// reported. An element that one side's list has and the other's has not is
// reported by each value it holds, against "(absent)" (maUnderSpecB[2].dBasePrice:
// 101.5 and (absent)), or as {} when it holds none. Objects of different
// classes, or of a class the catalogue does not hold, are one difference with
// an empty path.
int MsgDiff(const CMsgBase &a, const CMsgBase &b, MsgDiffReport report, void *context) noexcept;
// The same for objects of a class that the caller knows, such as the test
// classes, which the catalogue does not hold.
int MsgDiff(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo &info, MsgDiffReport report, void *context,
            MsgDiffRule rule = MsgDiffRule::kValues) noexcept;

// The same with any callable report: bool report(const MsgDifference &).
template <class Report>
int MsgDiff(const CMsgBase &a, const CMsgBase &b, Report &&report) noexcept {
    return MsgDiff(
        a, b,
        [](const MsgDifference &d, void *context) {
            return (*static_cast<std::remove_reference_t<Report> *>(context))(d);
        },
        const_cast<void *>(static_cast<const void *>(&report)));
}
template <class Report>
int MsgDiff(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo &info, Report &&report,
            MsgDiffRule rule = MsgDiffRule::kValues) noexcept {
    return MsgDiff(
        a, b, info,
        [](const MsgDifference &d, void *context) {
            return (*static_cast<std::remove_reference_t<Report> *>(context))(d);
        },
        const_cast<void *>(static_cast<const void *>(&report)), rule);
}
