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
#include <vector>

#include "MsgCatalog.h"
#include "MsgCatalogAccess.h"
#include "MsgCatalogRows.h"
#include "MsgCompare.h"
#include "MsgFields.h"
#include "all_kinds_record.h"
#include "field_values.h"
#include "test_family.h"
#include "test_support.h"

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

using Lines = std::vector<std::string>;

// Each difference as "path: left | right".
Lines Differences(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo *info = nullptr) {
    std::vector<std::string> lines;
    auto report = [&](const MsgDifference &d) {
        lines.push_back(std::string(d.path) + ": " + d.left + " | " + d.right);
        return true;
    };
    const int count = info ? MsgDiff(a, b, *info, report) : MsgDiff(a, b, report);
    EXPECT_EQ(count, static_cast<int>(lines.size()));
    return lines;
}

// Where two records differ, field by field and element by element, with
// what each side holds; equal records have no difference.
TEST(CatalogDiff, NamesThePathAndBothValues) {
    const struct {
        const char *what;
        std::function<void(M_AllKinds &)> change;
        Lines expected;
    } cases[] = {
        {"nothing", [](M_AllKinds &) {}, {}},
        {"an integer", [](M_AllKinds &b) { b.iTestCount = 5; }, {"iTestCount: -2147483648 | 5"}},
        {"a cleared flag", [](M_AllKinds &b) { b.dTestRate.isSet = false; }, {"dTestRate: 0.1 | (unset)"}},
        {"a text",
         [](M_AllKinds &b) { b.sTestCode = "x\x01\"\\"; },
         {"sTestCode: \"a \\\"code\\\"\\u000a\xc3\xa9\" | \"x\\u0001\\\"\\\\\""}},
        {"an emptied text",
         [](M_AllKinds &b) { b.sTestCode = ""; },
         {"sTestCode: \"a \\\"code\\\"\\u000a\xc3\xa9\" | (unset)"}},
        {"a date and a boolean",
         [](M_AllKinds &b) {
             b.nTestDate = "20270101";
             b.bTestFlagYN = true;
         },
         {"nTestDate: \"20261213\" | \"20270101\"", "bTestFlagYN: false | true"}},
        {"list values",
         [](M_AllKinds &b) {
             b.iaTestCounts.RemoveAll();
             b.iaTestCounts.Add(0);
             b.iaTestCounts.Add(1);
             SetRates(b.daTestRates, {1e21, -0.0, 5e-324, std::numeric_limits<double>::quiet_NaN(),
                                      -std::numeric_limits<double>::infinity()});
         },
         {"iaTestCounts[1]: 2147483647 | 1", "iaTestCounts[2]: -7 | (absent)", "daTestRates[3]: (absent) | NaN",
          "daTestRates[4]: (absent) | -Infinity"}},
        {"nested and list elements",
         [](M_AllKinds &b) {
             b.mTestLeaf.iLeafCount = 8;
             b.maTestLeaves[2].iLeafCount = 4;
             b.maTestPeriod[0].nStartDate.Clear();
         },
         {"mTestLeaf.iLeafCount: 7 | 8", "maTestLeaves[2].iLeafCount: 3 | 4",
          "maTestPeriod[0].nStartDate: \"20270101\" | (unset)"}},
        {"elements only one side has",
         [](M_AllKinds &b) {
             b.maTestLeaves.SetSize(5); // fresh elements
             b.maTestLeaves[0].iLeafCount = 1;
             b.maTestLeaves[2].iLeafCount = 3;
             b.maTestLeaves[4].iLeafCount = 9;
             b.maTestPeriod.SetSize(0);
         },
         {"maTestLeaves[3]: (absent) | {}", "maTestLeaves[4].iLeafCount: (absent) | 9",
          "maTestPeriod[0].nStartDate: \"20270101\" | (absent)"}},
        {"a shorter list",
         [](M_AllKinds &b) {
             b.maTestLeaves.SetSize(2); // fresh elements
             b.maTestLeaves[0].iLeafCount = 1;
         },
         {"maTestLeaves[2].iLeafCount: 3 | (absent)"}},
    };
    M_AllKinds a;
    FillAllKinds(a);
    for (const auto &c : cases) {
        M_AllKinds b;
        b.Copy(a);
        c.change(b);
        EXPECT_EQ(Differences(a, b, &M_AllKinds::ClassInfo), c.expected) << c.what;
        EXPECT_EQ(MsgSameFields(a, b, M_AllKinds::ClassInfo), c.expected.empty()) << c.what;
    }
}

// A report that asks for no more ends the comparison; objects of different
// classes are one difference; a real class's fields are found by the visitor.
TEST(CatalogDiff, StopsWhenAskedAndComparesClasses) {
    M_AllKinds filled, fresh;
    FillAllKinds(filled);
    const Lines all = Differences(filled, fresh, &M_AllKinds::ClassInfo);
    ASSERT_GT(all.size(), 10u);
    int heard = 0;
    EXPECT_EQ(MsgDiff(filled, fresh, M_AllKinds::ClassInfo, [&](const MsgDifference &) { return ++heard < 2; }), 2);
    EXPECT_EQ(heard, 2);

    std::unique_ptr<CMsgBase> a(MsgNew("M_OptStd")), b(MsgNew("M_OptStd")), c(MsgNew("M_Period"));
    ASSERT_TRUE(a && b && c);
    const MsgClassInfo &info = *MsgFindClass("M_OptStd");
    for (int i = 0; i < info.fieldCount; ++i)
        MsgVisitField(*b, info.fields[i], [](auto &member) {
            using T = std::decay_t<decltype(member)>;
            if constexpr (std::is_same_v<T, CDbl>) member = 1.5;
        });
    const Lines doubles = Differences(*a, *b);
    ASSERT_FALSE(doubles.empty());
    for (const std::string &line : doubles) EXPECT_THAT(line, ::testing::EndsWith(": (unset) | 1.5"));
    EXPECT_THAT(Differences(*a, *c), ::testing::ElementsAre(": M_OptStd | M_Period"));
    EXPECT_FALSE(MsgEqual(*a, *b));
    EXPECT_TRUE(MsgEqual(*a, *a));
}

// The strict rule of the library's own tests sees what the values hide: the
// value behind a clear flag, the bytes after a text's zero, a NaN's bits.
TEST(CatalogDiff, StateRuleSeesWhatValuesHide) {
    const struct {
        const char *what;
        std::function<void(M_AllKinds &)> change;
    } cases[] = {
        {"a value behind a clear flag", [](M_AllKinds &b) { b.iTestCount.value = 3; }},
        {"a double's bits", [](M_AllKinds &b) { b.dTestRate.value = -std::numeric_limits<double>::quiet_NaN(); }},
        {"a date behind a clear flag", [](M_AllKinds &b) { b.nTestDate.text = "2027"; }},
        {"bytes after a zero", [](M_AllKinds &b) { b.sTestCode.Assign("\0y", 2); }},
        {"a NaN's bits in a list", [](M_AllKinds &b) { SetRates(b.daTestRates, {std::nan("2")}); }},
    };
    M_AllKinds a;
    a.iTestCount.Clear();
    a.dTestRate = std::numeric_limits<double>::quiet_NaN();
    a.nTestDate.Clear();
    a.sTestCode.Assign("\0x", 2);
    SetRates(a.daTestRates, {std::nan("1")});
    for (const auto &c : cases) {
        M_AllKinds b;
        b.Copy(a);
        EXPECT_TRUE(MsgSameFields(a, b, M_AllKinds::ClassInfo)) << c.what;
        EXPECT_EQ(MsgDiff(a, b, M_AllKinds::ClassInfo, nullptr, nullptr, MsgDiffRule::kState), 0) << c.what;
        c.change(b);
        EXPECT_TRUE(MsgSameFields(a, b, M_AllKinds::ClassInfo)) << c.what;
        EXPECT_EQ(MsgDiff(
                      a, b, M_AllKinds::ClassInfo, [](const MsgDifference &) { return true; }, MsgDiffRule::kState),
                  1)
            << c.what;
    }
}

// A set flag alone is a difference of state: a set zero against an unset
// zero, kind by kind, whatever the values behind the flags.
TEST(CatalogDiff, StateRuleSeesASetFlagAlone) {
    const struct {
        const char *what;
        std::function<void(M_AllKinds &)> set;
    } cases[] = {
        {"an integer", [](M_AllKinds &b) { b.iTestCount = 0; }},
        {"a double", [](M_AllKinds &b) { b.dTestRate = 0.0; }},
        {"a boolean", [](M_AllKinds &b) { b.bTestFlagYN = false; }},
        {"a date", [](M_AllKinds &b) { b.nTestDate.isSet = true; }},
    };
    for (const auto &c : cases) {
        M_AllKinds a, b;
        c.set(b);
        const auto any = [](const MsgDifference &) { return true; };
        EXPECT_EQ(MsgDiff(a, b, M_AllKinds::ClassInfo, any, MsgDiffRule::kState), 1) << c.what;
        EXPECT_EQ(MsgDiff(b, a, M_AllKinds::ClassInfo, any, MsgDiffRule::kState), 1) << c.what;
    }
}

// Two value lists are the same value only when every element is, the last
// as much as the first.
TEST(Catalog, SameValueOfListsSeesEveryElement) {
    const auto ints = [](std::initializer_list<int> values) {
        CIntArray list;
        for (int v : values) list.Add(v);
        return list;
    };
    const struct {
        CIntArray a, b;
        bool same;
    } intCases[] = {
        {ints({1, 2, 3}), ints({1, 2, 3}), true},  {ints({1, 2, 3}), ints({1, 2, 4}), false},
        {ints({1, 2, 3}), ints({0, 2, 3}), false}, {ints({7}), ints({8}), false},
        {ints({1, 2}), ints({1, 2, 3}), false},    {ints({}), ints({}), true},
    };
    for (const auto &c : intCases) {
        EXPECT_EQ(MsgSameValue(c.a, c.b), c.same) << c.a.Repr(",", true).ToStr() << " " << c.b.Repr(",", true).ToStr();
        EXPECT_EQ(MsgSameValue(c.b, c.a), c.same);
    }
    CDblArray a, b;
    SetRates(a, {1.0, 2.0, 3.0});
    SetRates(b, {1.0, 2.0, 3.5});
    EXPECT_FALSE(MsgSameValue(a, b));
    SetRates(b, {1.0, 2.0, -0.0});
    SetRates(a, {1.0, 2.0, 0.0});
    EXPECT_FALSE(MsgSameValue(a, b));
    SetRates(b, {1.0, 2.0, 0.0});
    EXPECT_TRUE(MsgSameValue(a, b));
}

// A long text is cut in the report, which stays within its buffer.
TEST(CatalogDiff, CutsLongTexts) {
    M_AllKinds a, b;
    const std::string text(1000, 'x');
    b.sTestCode = text.c_str();
    const Lines lines = Differences(a, b, &M_AllKinds::ClassInfo);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::EndsWith("xx..."));
    EXPECT_LT(lines[0].size(), 300u);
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
