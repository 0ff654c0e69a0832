// The catalogue: every class of the library by name and by number, as the
// library's own registry lists them; the name order; unknown names and
// numbers; fresh objects, clones and the comparison of two objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>

#include "MsgCatalog.h"
#include "field_values.h"
#include "json_test_support.h"
#include "test_family.h"

namespace {

TEST(Catalog, FindsEveryClassByNameAndByNumber) {
    ASSERT_EQ(MsgClassCount(), static_cast<int>(kTypes.size()));
    for (const TypeEntry &type : kTypes) {
        EXPECT_EQ(MsgFindClass(type.name), type.info) << type.name;
        EXPECT_EQ(MsgFindClass(type.number), type.info) << type.number;
    }
}

// Every class once, in the byte order of the names; nothing outside the
// range.
TEST(Catalog, ListsTheClassesInNameOrder) {
    std::set<const MsgClassInfo *> listed;
    const MsgClassInfo *previous = nullptr;
    for (int i = 0; i < MsgClassCount(); ++i) {
        const MsgClassInfo *info = MsgClassAt(i);
        ASSERT_TRUE(info) << i;
        EXPECT_TRUE(listed.insert(info).second) << info->name;
        if (previous) {
            EXPECT_LT(std::strcmp(previous->name, info->name), 0) << previous->name << " " << info->name;
        }
        previous = info;
    }
    std::set<const MsgClassInfo *> registry;
    for (const TypeEntry &type : kTypes) registry.insert(type.info);
    EXPECT_EQ(listed, registry);
    for (int index : {-1, MsgClassCount(), MsgClassCount() + 1, INT_MIN, INT_MAX})
        EXPECT_EQ(MsgClassAt(index), nullptr) << index;
}

// Only the exact name finds a class; numbers outside the dictionary find
// none, and neither do the test family's classes.
TEST(Catalog, UnknownNamesAndNumbersFindNothing) {
    for (const char *name : {static_cast<const char *>(nullptr), "", "M_EqStd ", " M_EqStd", "m_eqstd", "M_EqSt",
                             "M_EqStdX", "M_EqStd_Array", "M_AllKinds", "M_KindsLeaf", "\xff"}) {
        EXPECT_EQ(MsgFindClass(name), nullptr) << (name ? name : "null");
        EXPECT_EQ(MsgNew(name), nullptr) << (name ? name : "null");
    }
    std::set<int> numbers;
    for (const TypeEntry &type : kTypes) numbers.insert(type.number);
    int gap = 1;
    while (numbers.count(gap)) ++gap;
    for (int number :
         {0, -1, gap, 10000, 10001, 10002, INT_MIN, INT_MAX, *numbers.begin() - 1, *numbers.rbegin() + 1}) {
        EXPECT_EQ(MsgFindClass(number), nullptr) << number;
        EXPECT_EQ(MsgNew(number), nullptr) << number;
    }
    M_AllKinds kinds;
    M_AllKinds_Array kindsArray;
    EXPECT_EQ(MsgClassOf(kinds), nullptr);
    EXPECT_EQ(MsgElementClassOf(kindsArray), nullptr);
    EXPECT_EQ(MsgClone(kinds), nullptr);
}

// MsgNew by name and by number makes a fresh object of the class; MsgClassOf
// and MsgElementClassOf name the class back.
TEST(Catalog, NewObjectsAreFreshObjectsOfTheirClass) {
    for (const TypeEntry &type : kTypes) {
        std::unique_ptr<CMsgBase> fresh(type.make());
        const std::string dump = DumpText(*fresh);
        std::unique_ptr<CMsgBase> byName(MsgNew(type.name)), byNumber(MsgNew(type.number));
        ASSERT_TRUE(byName && byNumber) << type.name;
        EXPECT_EQ(MsgClassOf(*byName), type.info) << type.name;
        EXPECT_EQ(MsgClassOf(*byNumber), type.info) << type.name;
        EXPECT_EQ(DumpText(*byName), dump) << type.name;
        EXPECT_EQ(DumpText(*byNumber), dump) << type.name;
        std::unique_ptr<CMsgPtrArray> array(type.makeArray());
        EXPECT_EQ(MsgElementClassOf(*array), type.info) << type.name;
    }
}

// A clone is a deep copy of the object of its own class.
TEST(Catalog, ClonesAreEqualDeepCopies) {
    for (const TypeEntry &type : kTypes) {
        std::unique_ptr<CMsgBase> filled = Filled(type, 1);
        const std::string dump = DumpText(*filled);
        std::unique_ptr<CMsgBase> clone(MsgClone(*filled));
        ASSERT_TRUE(clone) << type.name;
        EXPECT_EQ(MsgClassOf(*clone), type.info);
        EXPECT_TRUE(MsgEqual(*clone, *filled)) << type.name;
        Rewrite(*filled, *type.info, 2); // the clone shares nothing
        filled.reset();
        EXPECT_EQ(DumpText(*clone), dump) << type.name;
    }
}

// A copy reports what Copy tells through the target's failure text: a text
// that the target held before is no failure of this copy.
TEST(Catalog, ACopyOverAnOldFailureTextSucceeds) {
    for (const TypeEntry &type : kTypes) {
        std::unique_ptr<CMsgBase> filled = Filled(type, 1);
        std::unique_ptr<CMsgBase> target(MsgNew(type.info->number));
        ASSERT_TRUE(target);
        MsgCatalogAccess::LastError(*target) = "an earlier failure";
        EXPECT_TRUE(MsgCatalogAccess::Copy(*target, *filled, *type.info)) << type.name;
        EXPECT_TRUE(MsgEqual(*target, *filled)) << type.name;
    }
}

TEST(Catalog, KindNames) {
    const std::pair<FieldKind, const char *> names[] = {
        {FieldKind::Int, "integer"},      {FieldKind::Dbl, "double"},   {FieldKind::Str, "string"},
        {FieldKind::Date, "date"},        {FieldKind::Bool, "boolean"}, {FieldKind::IntArray, "integers"},
        {FieldKind::DblArray, "doubles"}, {FieldKind::Msg, "message"},  {FieldKind::MsgArray, "messages"}};
    for (const auto &[kind, name] : names) EXPECT_STREQ(MsgKindName(kind), name);
}

void SetRates(CDblArray &list, std::initializer_list<double> values) {
    list.RemoveAll();
    for (double v : values) list.Add(v);
}

// The rules of the comparison, kind by kind, on the test family's record of
// every kind (MsgEqual is MsgSameFields with the catalogue's class).
class CatalogEqual : public ::testing::Test {
protected:
    CatalogEqual() { FillAllKinds(a); }
    // Whether b, changed by change, still counts as equal to a.
    bool SameAfter(const std::function<void(M_AllKinds &)> &change) {
        M_AllKinds b;
        b.Copy(a);
        EXPECT_TRUE(MsgSameFields(a, b, M_AllKinds::ClassInfo));
        change(b);
        const bool same = MsgSameFields(a, b, M_AllKinds::ClassInfo);
        EXPECT_EQ(MsgSameFields(b, a, M_AllKinds::ClassInfo), same);
        return same;
    }
    M_AllKinds a;
};

TEST_F(CatalogEqual, SetFlagsCountAndUnsetValuesDoNot) {
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.iTestCount.isSet = false; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.dTestRate.isSet = false; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.nTestDate.isSet = false; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.bTestFlagYN.isSet = false; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.mTestLeaf.iLeafCount.isSet = false; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.maTestLeaves[1].iLeafCount = 0; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.iTestCount = 1; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.bTestFlagYN = true; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.nTestDate = "20261214"; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.iaTestCounts.Add(1); }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { SetRates(b.daTestRates, {2e21, -0.0, 5e-324}); }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.maTestLeaves.SetSize(2); }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.maTestPeriod[0].nEndDate = "20270101"; }));
    // What a clear flag hides does not count.
    a.iTestCount.isSet = a.dTestRate.isSet = a.nTestDate.isSet = a.bTestFlagYN.isSet = false;
    EXPECT_TRUE(SameAfter([](M_AllKinds &b) {
        b.iTestCount.isSet = b.dTestRate.isSet = b.nTestDate.isSet = b.bTestFlagYN.isSet = false;
        b.iTestCount.value = 99;
        b.dTestRate.value = 99.5;
        b.nTestDate.text = "19991231";
        b.bTestFlagYN.value = true;
    }));
}

TEST_F(CatalogEqual, TextsCountToTheirFirstZeroByte) {
    a.sTestCode = "ab";
    a.nTestDate = "2026";
    EXPECT_TRUE(SameAfter([](M_AllKinds &b) {
        b.sTestCode.Assign("ab\0cd", 5);
        b.nTestDate.text.Assign("2026\0x", 6);
    }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.sTestCode = "abc"; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.sTestCode = "a"; }));
    a.sTestCode = "";
    EXPECT_TRUE(SameAfter([](M_AllKinds &b) { b.sTestCode.Assign("\0x", 2); }));
}

// Doubles count to the bit, but every NaN is the same as every other.
TEST_F(CatalogEqual, DoublesAreTheSameBitsOrBothNotANumber) {
    a.dTestRate = 0.0;
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.dTestRate = -0.0; }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.dTestRate = 5e-324; }));
    a.dTestRate = std::numeric_limits<double>::quiet_NaN();
    SetRates(a.daTestRates, {1e21, std::numeric_limits<double>::quiet_NaN()});
    EXPECT_TRUE(SameAfter([](M_AllKinds &b) {
        b.dTestRate = -std::numeric_limits<double>::signaling_NaN();
        SetRates(b.daTestRates, {1e21, std::nan("7")});
    }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { b.dTestRate = std::numeric_limits<double>::infinity(); }));
    EXPECT_FALSE(SameAfter([](M_AllKinds &b) { SetRates(b.daTestRates, {1e21, -0.0}); }));
}

// MsgEqual compares objects of the catalogue's classes, of one class only.
TEST(Catalog, EqualNeedsOneClassOfTheCatalogue) {
    const TypeEntry *period = nullptr, *series = nullptr;
    for (const TypeEntry &type : kTypes) {
        if (std::strcmp(type.name, "M_Period") == 0) period = &type;
        if (std::strcmp(type.name, "M_SeriesSched") == 0) series = &type;
    }
    ASSERT_TRUE(period && series);
    std::unique_ptr<CMsgBase> a(period->make()), b(period->make()), c(series->make());
    EXPECT_TRUE(MsgEqual(*a, *b));
    EXPECT_FALSE(MsgEqual(*a, *c)); // the same first two fields, another class
    At<CDate>(*b, period->info->fields[0]) = "20270101";
    EXPECT_FALSE(MsgEqual(*a, *b));
    EXPECT_FALSE(MsgEqual(*b, *a));
    At<CDate>(*a, period->info->fields[0]) = "20270101";
    EXPECT_TRUE(MsgEqual(*a, *b));
}

} // namespace
