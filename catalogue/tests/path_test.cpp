// Field paths: every field of every class found by its label, the places a
// path leads to inside an object, and a table of bad paths with their
// statuses and texts, the object untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MsgCatalogAccess.h"
#include "MsgCompare.h"
#include "MsgFields.h"
#include "MsgPath.h"
#include "eqoption/M_EqStd.h"
#include "kinds/kinds.h"
#include "test_family.h"

namespace {

// Each label of each class leads to its own row, in an object and against
// the class alone: no label is taken for another that it begins or ends.
TEST(MsgPath, FindsEveryFieldOfEveryClassByItsLabel) {
    std::vector<const MsgClassInfo *> classes;
    for (int i = 0; i < MsgClassCount(); ++i) classes.push_back(MsgClassAt(i));
    for (const TypeEntry &type : kTestFamilyTypes) classes.push_back(type.info);
    // Catalogue classes come first, then the test family's classes. A label that two classes share
    // is checked within each class on its own.
    for (const MsgClassInfo *info : classes) {
        // Each class's own create makes a fresh object, and the unique_ptr frees it before the
        // next class.
        std::unique_ptr<CMsgBase> object(info->create());
        for (int i = 0; i < info->fieldCount; ++i) {
            MsgPathPlace place{};
            MsgPathError error{};
            // For a one-step path the owner is the object itself, with index -1 and no element.
            // ASSERT stops the test at the first label not found and shows the failure text.
            ASSERT_EQ(MsgFindPath(*object, *info, info->labels[i], &place, &error), MsgPathStatus::kOk)
                << info->name << "." << info->labels[i] << ": " << error.text;
            // Pointer equality with the entry at position i, so a label resolved to a neighbour
            // that shares its prefix or suffix fails here.
            EXPECT_EQ(place.field, &info->fields[i]) << info->name << "." << info->labels[i];
            EXPECT_EQ(place.owner, object.get());
            EXPECT_EQ(place.ownerClass, info);
            EXPECT_STREQ(place.label, info->labels[i]);
            EXPECT_EQ(place.index, -1);
            EXPECT_EQ(place.element, nullptr);
            MsgPathPlace alone{};
            // The class-only overload takes no object and a null error holder. It must resolve to
            // the same table entry and report no owner.
            ASSERT_EQ(MsgFindPath(*info, info->labels[i], &alone, nullptr), MsgPathStatus::kOk);
            EXPECT_EQ(alone.field, &info->fields[i]);
            EXPECT_EQ(alone.owner, nullptr);
        }
    }
}

// A label may hold "_" (the test family has such labels): a path takes it
// as a step too.
TEST(MsgPath, TakesLabelsWithUnderscores) {
    // mLeaf_Held is a sub-message, so the step after it lands with that sub-message as owner.
    M_KindsUnderscored object;
    MsgPathPlace place{};
    MsgPathError error{};
    ASSERT_EQ(MsgFindPath(object, M_KindsUnderscored::ClassInfo, "mLeaf_Held.iLeafCount", &place, &error),
              MsgPathStatus::kOk)
        << error.text;
    EXPECT_EQ(place.owner, &object.mLeaf_Held);
    EXPECT_STREQ(place.label, "iLeafCount");
}

TEST(MsgPath, LeadsThroughSubMessagesAndElements) {
    M_EqStd request;
    // Two elements, so indices 0 and 1 exist.
    request.maUnderSpecB.SetSize(2);
    // Three elements, so index 2 exists; its surface gets four, so index 3 is its last.
    request.maUnderData.SetSize(3);
    request.maUnderData[2].mVolData.maVolSurface.SetSize(4);
    struct Case {
        const char *path;
        CMsgBase *owner;
        const char *label;
        int index;
        CMsgBase *element;
    };
    // A path ending at a list with an index gives the list's owner and label, the index and the
    // element object. A path ending at a field inside an element makes that element the owner,
    // with index -1. "[01]" shows that a leading zero still reads as index 1.
    const Case cases[] = {
        {"mOptStd.dStrike", &request.mOptStd, "dStrike", -1, nullptr},
        {"mOptStd", &request, "mOptStd", -1, nullptr},
        {"maUnderSpecB", &request, "maUnderSpecB", -1, nullptr},
        {"maUnderSpecB[1].dBasePrice", &request.maUnderSpecB[1], "dBasePrice", -1, nullptr},
        {"maUnderSpecB[0]", &request, "maUnderSpecB", 0, &request.maUnderSpecB[0]},
        {"maUnderSpecB[1]", &request, "maUnderSpecB", 1, &request.maUnderSpecB[1]},
        {"maUnderSpecB[01]", &request, "maUnderSpecB", 1, &request.maUnderSpecB[1]},
        {"maUnderData[2].mVolData.maVolSurface[3].dVolatility", &request.maUnderData[2].mVolData.maVolSurface[3],
         "dVolatility", -1, nullptr},
        {"mDcntCrv.mZorRateCrvB.sCcy", &request.mDcntCrv.mZorRateCrvB, "sCcy", -1, nullptr},
    };
    for (const Case &c : cases) {
        MsgPathPlace place{};
        MsgPathError error{};
        ASSERT_EQ(MsgFindPath(request, M_EqStd::ClassInfo, c.path, &place, &error), MsgPathStatus::kOk)
            << c.path << ": " << error.text;
        EXPECT_EQ(place.owner, c.owner) << c.path;
        EXPECT_STREQ(place.label, c.label) << c.path;
        EXPECT_EQ(place.index, c.index) << c.path;
        EXPECT_EQ(place.element, c.element) << c.path;
        // ownerClass must be the class that MsgClassOf reports for the owner object.
        EXPECT_EQ(place.ownerClass, MsgClassOf(*c.owner)) << c.path;
        ASSERT_TRUE(place.field) << c.path;
        // field minus fields is the entry's position in the owner class's table. For
        // "mOptStd.dStrike" that is the entry of M_OptStd whose label is "dStrike".
        EXPECT_STREQ(place.ownerClass->labels[place.field - place.ownerClass->fields], c.label) << c.path;
    }
    // Against the class alone, an index beyond any object's count is no
    // failure; the place has no object.
    MsgPathPlace place{};
    // With no object, indices 99 and 7 are only parsed and never checked against a count. The
    // place reports the last index.
    ASSERT_EQ(MsgFindPath(M_EqStd::ClassInfo, "maUnderData[99].mVolData.maVolSurface[7]", &place, nullptr),
              MsgPathStatus::kOk);
    EXPECT_EQ(place.index, 7);
    EXPECT_EQ(place.owner, nullptr);
    EXPECT_EQ(place.element, nullptr);
    EXPECT_STREQ(place.label, "maVolSurface");
}

TEST(MsgPath, RefusesBadPathsWithTheirTexts) {
    M_EqStd request;
    request.maUnderSpecB.SetSize(2);
    request.maUnderSpecB[1].dBasePrice = 101.5;
    M_EqStd before;
    // The copy taken now lets the test show, after the table runs, that no failing lookup changed
    // the request.
    ASSERT_TRUE(MsgCatalogAccess::Copy(before, request, M_EqStd::ClassInfo));
    // A 5000-byte label checks that texts are cut. The quoted label keeps its first 80 bytes. The
    // path after "at" keeps 80 bytes in all, "mOptStd." plus 72 of 'd', and then "...".
    const std::string longLabel(5000, 'd');
    const std::string longPath = "mOptStd." + longLabel;
    const std::string quoted(80, 'd');
    struct Case {
        const char *path;
        MsgPathStatus status;
        std::string text;
    };
    // Byte numbers count from 0. Labels match by case, so "MOPTSTD" is unknown. A negative index
    // or one past the int range (2147483648, 99999999999) is out of range with no bounds shown. An
    // int index past the count shows the bounds, as in (0 <= index < 2) for the two underlyings.
    // An empty maUnderData fails at its index before any later step is examined.
    const std::vector<Case> cases = {
        {nullptr, MsgPathStatus::kNoPath, "M_EqStd: no path given"},
        {"", MsgPathStatus::kBadSyntax, "M_EqStd: a label expected at byte 0 of the path"},
        {".mOptStd", MsgPathStatus::kBadSyntax, "M_EqStd: a label expected at byte 0 of the path"},
        {"mOptStd..x", MsgPathStatus::kBadSyntax, "M_EqStd: a label expected at byte 8 of the path at mOptStd."},
        {"mOptStd.", MsgPathStatus::kBadSyntax, "M_EqStd: a label expected at byte 8 of the path at mOptStd."},
        {"mOptStd dStrike", MsgPathStatus::kBadSyntax,
         "M_EqStd: \".\" or the end expected at byte 7 of the path at mOptStd "},
        {"m\xe9", MsgPathStatus::kBadSyntax, "M_EqStd: a byte that no label has (0xE9) at byte 1 of the path at m"},
        {"mOptStd.dStrike\xe9", MsgPathStatus::kBadSyntax,
         "M_EqStd: \".\" or the end expected at byte 15 of the path at mOptStd.dStrike\xe9"},
        {"mOptStd.x-", MsgPathStatus::kBadSyntax,
         "M_EqStd: a byte that no label has (0x2D) at byte 9 of the path at mOptStd.x"},
        {"maUnderSpecB[1", MsgPathStatus::kBadSyntax,
         "M_EqStd: an index of decimal digits and \"]\" expected at byte 14 of the path at maUnderSpecB[1"},
        {"maUnderSpecB[]", MsgPathStatus::kBadSyntax,
         "M_EqStd: an index of decimal digits and \"]\" expected at byte 13 of the path at maUnderSpecB[]"},
        {"maUnderSpecB[x]", MsgPathStatus::kBadSyntax,
         "M_EqStd: an index of decimal digits and \"]\" expected at byte 13 of the path at maUnderSpecB[x"},
        {"maUnderSpecB[ 1]", MsgPathStatus::kBadSyntax,
         "M_EqStd: an index of decimal digits and \"]\" expected at byte 13 of the path at maUnderSpecB[ "},
        {"maUnderSpecB[1][0]", MsgPathStatus::kBadSyntax,
         "M_EqStd: \".\" or the end expected at byte 15 of the path at maUnderSpecB[1]["},
        {"maUnderSpecB[-1]", MsgPathStatus::kIndexOutOfRange, "M_EqStd: index -1 out of range at maUnderSpecB[-1]"},
        {"maUnderSpecB[99999999999]", MsgPathStatus::kIndexOutOfRange,
         "M_EqStd: index 99999999999 out of range at maUnderSpecB[99999999999]"},
        {"maUnderSpecB[2147483648]", MsgPathStatus::kIndexOutOfRange,
         "M_EqStd: index 2147483648 out of range at maUnderSpecB[2147483648]"},
        {"maUnderSpecB[2]", MsgPathStatus::kIndexOutOfRange,
         "M_EqStd: index 2 out of range (0 <= index < 2) at maUnderSpecB[2]"},
        {"maUnderData[0].dCurrentPrice", MsgPathStatus::kIndexOutOfRange,
         "M_EqStd: index 0 out of range (0 <= index < 0) at maUnderData[0]"},
        {"dStrike", MsgPathStatus::kUnknownField, "M_EqStd: no field \"dStrike\" in M_EqStd at dStrike"},
        {"mOptStd.dStrik", MsgPathStatus::kUnknownField, "M_EqStd: no field \"dStrik\" in M_OptStd at mOptStd.dStrik"},
        {"mOptStd.dStrikeX", MsgPathStatus::kUnknownField,
         "M_EqStd: no field \"dStrikeX\" in M_OptStd at mOptStd.dStrikeX"},
        {"MOPTSTD", MsgPathStatus::kUnknownField, "M_EqStd: no field \"MOPTSTD\" in M_EqStd at MOPTSTD"},
        {longPath.c_str(), MsgPathStatus::kUnknownField,
         "M_EqStd: no field \"" + quoted + "\" in M_OptStd at mOptStd." + quoted.substr(8) + "..."},
        {"mOptStd.dStrike.x", MsgPathStatus::kNotAMessage,
         "M_EqStd: dStrike is a field of kind double, not a message at mOptStd.dStrike"},
        {"mOptStd[0]", MsgPathStatus::kNotAList,
         "M_EqStd: mOptStd is a field of kind message, not a list of messages at mOptStd"},
        {"maUnderData[0].daCorrCoeff[0]", MsgPathStatus::kIndexOutOfRange,
         "M_EqStd: index 0 out of range (0 <= index < 0) at maUnderData[0]"},
        {"maUnderSpecB.dBasePrice", MsgPathStatus::kNeedsIndex,
         "M_EqStd: maUnderSpecB is a list of messages: a step into it needs an index at maUnderSpecB"},
    };
    for (const Case &c : cases) {
        MsgPathPlace place{};
        MsgPathError error{};
        // A null path prints as "(null)" in failure messages.
        const char *shown = c.path ? c.path : "(null)";
        // place is reused across rows; only the returned status and the error holder are checked.
        EXPECT_EQ(MsgFindPath(request, M_EqStd::ClassInfo, c.path, &place, &error), c.status) << shown;
        // The status stored in the error holder must equal the one returned.
        EXPECT_EQ(error.status, c.status) << shown;
        EXPECT_EQ(std::string(error.text), c.text) << shown;
        // With a null error holder the same path must still give the same status.
        EXPECT_EQ(MsgFindPath(request, M_EqStd::ClassInfo, c.path, &place, nullptr), c.status) << shown;
    }
    // None of the failing lookups altered the request: it still equals the copy taken before them.
    EXPECT_TRUE(MsgEqual(request, before));
    // An index into a list of values is no step of a path.
    M_EqStd withData;
    // With one element the step through maUnderData[0] succeeds, so the failure falls on
    // daCorrCoeff, a list of doubles rather than of messages.
    withData.maUnderData.SetSize(1);
    MsgPathError error{};
    MsgPathPlace place{};
    EXPECT_EQ(MsgFindPath(withData, M_EqStd::ClassInfo, "maUnderData[0].daCorrCoeff[0]", &place, &error),
              MsgPathStatus::kNotAList);
    // The text names the field's kind, "doubles", and cuts the path at the step that failed.
    EXPECT_STREQ(error.text, "M_EqStd: daCorrCoeff is a field of kind doubles, not a list of messages at "
                             "maUnderData[0].daCorrCoeff");
}

} // namespace
