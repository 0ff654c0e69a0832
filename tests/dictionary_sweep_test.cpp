// Every class of the dictionary, and of the test family, through every
// operation: a fresh object and a filled one survive ToMsg and Load field for
// field, a list in a message replaces a member's elements and reused elements
// end as new ones, every way of copying an object or an array copies it whole
// and shares nothing, and another message number is refused. The list of
// classes that these sweeps walk is the dictionary's, each class once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "field_values.h"
#include "same_fields.h"
#include "test_family.h"

namespace {

// The cells that ToMsg of a fresh object must write: every value field with
// its flag cleared (a string travels as its empty text), one nested message
// per sub-message member, nothing for the empty lists.
std::vector<Cell> FreshCells(const MsgClassInfo &info) {
    std::vector<Cell> cells;
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &f = info.fields[i];
        switch (f.kind) {
        case FieldKind::Int: cells.push_back({f.tag, CMsgValue::kInt, false}); break;
        case FieldKind::Dbl: cells.push_back({f.tag, CMsgValue::kDbl, false}); break;
        case FieldKind::Str: cells.push_back({f.tag, CMsgValue::kStr, true}); break;
        case FieldKind::Date: cells.push_back({f.tag, CMsgValue::kDate, false}); break;
        case FieldKind::Bool: cells.push_back({f.tag, CMsgValue::kBool, false}); break;
        case FieldKind::Msg: cells.push_back({f.tag, CMsgValue::kMsg, true}); break;
        case FieldKind::IntArray:
        case FieldKind::DblArray:
        case FieldKind::MsgArray: break;
        }
    }
    return cells;
}

class EveryClass : public ::testing::TestWithParam<TypeEntry> {};

TEST_P(EveryClass, FreshObjectRoundTrip) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> object(type.make());
    // The engine reaches fields from the start of the object.
    ASSERT_EQ(static_cast<void *>(object.get()), dynamic_cast<void *>(object.get()));
    char repr[64];
    std::snprintf(repr, sizeof repr, "%s(CMsg%04d)", type.name, type.number);
    EXPECT_EQ(Text(object->Repr()), repr);

    MsgPtr msg(object->ToMsg());
    ASSERT_TRUE(msg) << LastError(*object);
    EXPECT_EQ(msg->GetSelfNum(), type.number);
    EXPECT_EQ(Cells(*msg), FreshCells(*type.info));

    std::unique_ptr<CMsgBase> loaded(type.make());
    ASSERT_EQ(loaded->Load(msg.get()), 0) << LastError(*loaded);
    const std::string dump = DumpText(*object);
    EXPECT_EQ(DumpText(*loaded), dump);
    EXPECT_THAT(dump, ::testing::StartsWith(DumpLine("<msgnum>", std::to_string(type.number)) + "\n"));
    EXPECT_EQ(LastError(*loaded), "");
}

std::string Label(const MsgClassInfo &info, int i) {
    std::string label = info.labels[i];
    return label.erase(0, label.find_first_not_of(' '));
}

// Every field of a holds what b's holds, every double to the bit, down
// through nested messages and lists, and the two have one Repr.
void ExpectSameFields(CMsgBase &a, CMsgBase &b, const MsgClassInfo &info) {
    EXPECT_EQ(Text(a.Repr()), Text(b.Repr()));
    EXPECT_EQ(same_fields::FirstDifference(a, b, info), "") << "differs first";
}

// The copy holds no text buffer and no element of the source's. (Value
// lists have no address to compare: rewriting the source finds them.)
void ExpectNothingShared(CMsgBase &copy, CMsgBase &source, const MsgClassInfo &info, const std::string &path = "") {
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &f = info.fields[i];
        const std::string where = path + Label(info, i);
        switch (f.kind) {
        case FieldKind::Str: EXPECT_NE(At<CString>(copy, f).ToStr(), At<CString>(source, f).ToStr()) << where; break;
        case FieldKind::Date:
            EXPECT_NE(At<CDate>(copy, f).text.ToStr(), At<CDate>(source, f).text.ToStr()) << where;
            break;
        case FieldKind::Msg:
            ExpectNothingShared(At<CMsgBase>(copy, f), At<CMsgBase>(source, f), *f.member, where + ".");
            break;
        case FieldKind::MsgArray: {
            CMsgPtrArray &x = At<CMsgPtrArray>(copy, f), &y = At<CMsgPtrArray>(source, f);
            for (int k = 0; k < x.GetSize() && k < y.GetSize(); ++k) {
                EXPECT_NE(x.GetAt(k), y.GetAt(k)) << where << "[" << k << "]";
                ExpectNothingShared(*x.GetAt(k), *y.GetAt(k), *f.member, where + "[" + std::to_string(k) + "].");
            }
            break;
        }
        case FieldKind::Int:
        case FieldKind::Dbl:
        case FieldKind::Bool:
        case FieldKind::IntArray:
        case FieldKind::DblArray: break;
        }
    }
}

TEST_P(EveryClass, FilledObjectSurvivesRoundTrip) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> object = Filled(type, 1);
    const std::string dump = DumpText(*object);
    EXPECT_THAT(dump, ::testing::Not(::testing::HasSubstr(kUnsetRepr)));

    MsgPtr msg(object->ToMsg());
    ASSERT_TRUE(msg) << LastError(*object);
    std::unique_ptr<CMsgBase> loaded(type.make());
    ASSERT_EQ(loaded->Load(msg.get()), 0) << LastError(*loaded);
    ExpectSameFields(*loaded, *object, *type.info);
    EXPECT_EQ(DumpText(*loaded), dump);

    // The same message as the element of a list, read by the array class.
    std::unique_ptr<CMsgPtrArray> target(type.makeArray());
    ASSERT_EQ(target->SetSize(3), 3);
    ASSERT_EQ(target->Load(nullptr), -12);
    CMsg holder(1);
    ASSERT_EQ(holder.SetValue(1, msg.release()), 0);
    CMsgArray list;
    ASSERT_EQ(holder.GetValue(1, &list), 0);
    ASSERT_EQ(target->Load(&list), 0);
    ASSERT_EQ(target->GetSize(), 1);
    ExpectSameFields(*target->GetAt(0), *object, *type.info);
    EXPECT_EQ(DumpText(*target), std::string("\n") + type.name + "_Array [0]" + dump);
}

// Copy is deep, complete and shares nothing: the copy equals the source
// field for field, whatever the target held before (more or fewer list
// elements, other values, or values where the source has none), and keeps
// its values when the source is rewritten and then destroyed.
TEST_P(EveryClass, CopyIsDeepCompleteAndSharesNothing) {
    const TypeEntry &type = GetParam();
    const std::unique_ptr<CMsgBase> expected = Filled(type, 1), fresh(type.make());
    std::unique_ptr<CMsgBase> source = Filled(type, 1);
    std::unique_ptr<CMsgBase> target = Filled(type, 2);
    for (const MsgField *f = type.info->fields; f != type.info->fields + type.info->fieldCount; ++f) {
        if (f->kind == FieldKind::MsgArray) {
            ASSERT_GE(At<CMsgPtrArray>(*target, *f).Grow(), 1);
        }
    }

    type.copy(*target, *source);
    ExpectSameFields(*target, *expected, *type.info);
    ExpectNothingShared(*target, *source, *type.info);
    Rewrite(*source, *type.info, 3);
    ExpectSameFields(*target, *expected, *type.info);
    source.reset();
    ExpectSameFields(*target, *expected, *type.info);

    type.copy(*target, *fresh); // unset values and empty lists travel too
    ExpectSameFields(*target, *fresh, *type.info);
    type.copy(*target, *target);
    ExpectSameFields(*target, *fresh, *type.info);
}

// The array class's copy constructor, assignment and Copy: as many elements
// as the source, each a deep copy of its element, sharing nothing.
TEST_P(EveryClass, ArrayCopiesAreDeepAndShareNothing) {
    const TypeEntry &type = GetParam();
    const std::unique_ptr<CMsgBase> expected[2] = {Filled(type, 1), Filled(type, 2)};
    std::unique_ptr<CMsgPtrArray> source(type.makeArray());
    ASSERT_EQ(source->SetSize(2), 2);
    for (int k = 0; k < 2; ++k) type.copy(*source->GetAt(k), *expected[k]);

    std::unique_ptr<CMsgPtrArray> constructed(type.copyArray(*source)), assigned(type.makeArray()),
        copied(type.makeArray());
    ASSERT_EQ(assigned->SetSize(3), 3);
    ASSERT_EQ(copied->SetSize(1), 1);
    type.assignArray(*assigned, *source);
    type.copyArrayElements(*copied, *source);
    for (int k = 0; k < 2; ++k) Rewrite(*source->GetAt(k), *type.info, 5);
    source.reset();
    for (CMsgPtrArray *array : {constructed.get(), assigned.get(), copied.get()}) {
        ASSERT_EQ(array->GetSize(), 2);
        EXPECT_EQ(LastError(*array), "");
        for (int k = 0; k < 2; ++k) ExpectSameFields(*array->GetAt(k), *expected[k], *type.info);
    }
}

TEST_P(EveryClass, RefusesOtherMessageNumbers) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> object(type.make());
    const int other = type.number == 9999 ? 1 : type.number + 1;
    CMsg msg(other);
    EXPECT_EQ(object->Load(&msg), -28);
    EXPECT_EQ(LastError(*object),
              "invalid input message of service(" + std::to_string(other) + "," + std::to_string(type.number) + ")");
}

// A list present in the message replaces the member's elements; a list the
// message lacks keeps them.
class EveryClassWithLists : public EveryClass {};

std::vector<const MsgField *> ListFields(const MsgClassInfo &info) {
    std::vector<const MsgField *> lists;
    for (int i = 0; i < info.fieldCount; ++i)
        if (info.fields[i].kind == FieldKind::MsgArray) lists.push_back(&info.fields[i]);
    return lists;
}

std::vector<TypeEntry> WithLists(const std::vector<TypeEntry> &all) {
    std::vector<TypeEntry> types;
    for (const TypeEntry &type : all)
        if (!ListFields(*type.info).empty()) types.push_back(type);
    return types;
}

TEST_P(EveryClassWithLists, PresentListsReplaceAndAbsentListsKeep) {
    const TypeEntry &type = GetParam();
    const std::vector<const MsgField *> lists = ListFields(*type.info);
    std::unique_ptr<CMsgBase> object(type.make());
    for (const MsgField *f : lists) ASSERT_EQ(At<CMsgPtrArray>(*object, *f).SetSize(2), 2);
    CMsg msg(type.number);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(msg.SetValue(lists[0]->tag, new CMsg(lists[0]->member->number)), 0);
    ASSERT_EQ(object->Load(&msg), 0) << LastError(*object);
    for (const MsgField *f : lists) EXPECT_EQ(At<CMsgPtrArray>(*object, *f).GetSize(), f == lists[0] ? 3 : 2);
}

// Elements that a list already holds load as new ones would: a reused
// element whose new message lacks what it held (a value, a date, a nested
// message, a list) ends as a new element, flag and value.
TEST_P(EveryClassWithLists, ReusedElementsLoseWhatTheirMessagesLack) {
    const TypeEntry &type = GetParam();
    const std::vector<const MsgField *> lists = ListFields(*type.info);
    std::unique_ptr<CMsgBase> reused = Filled(type, 1), fresh(type.make());
    CMsg msg(type.number);
    for (const MsgField *f : lists)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(msg.SetValue(f->tag, new CMsg(f->member->number)), 0);
    ASSERT_EQ(reused->Load(&msg), 0) << LastError(*reused);
    ASSERT_EQ(fresh->Load(&msg), 0) << LastError(*fresh);
    for (const MsgField *f : lists) {
        CMsgPtrArray &x = At<CMsgPtrArray>(*reused, *f), &y = At<CMsgPtrArray>(*fresh, *f);
        ASSERT_EQ(x.GetSize(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(same_fields::FirstDifference(*x.GetAt(k), *y.GetAt(k), *f->member), "")
                << Label(*type.info, static_cast<int>(f - type.info->fields)) << "[" << k << "]";
    }
}

INSTANTIATE_TEST_SUITE_P(Dictionary, EveryClass, ::testing::ValuesIn(kTypes), TypeName);
INSTANTIATE_TEST_SUITE_P(Dictionary, EveryClassWithLists, ::testing::ValuesIn(WithLists(kTypes)), TypeName);

// The test family's classes go through the same sweeps: among them a class
// whose fields are out of tag order.
INSTANTIATE_TEST_SUITE_P(TestFamily, EveryClass, ::testing::ValuesIn(kTestFamilyTypes), TypeName);
INSTANTIATE_TEST_SUITE_P(TestFamily, EveryClassWithLists, ::testing::ValuesIn(WithLists(kTestFamilyTypes)), TypeName);

TEST(ClassList, NumbersAndNamesAreUnique) {
    std::set<int> numbers;
    std::set<std::string> names;
    for (const TypeEntry &type : kTypes) {
        EXPECT_TRUE(numbers.insert(type.number).second) << type.number;
        EXPECT_TRUE(names.insert(type.name).second) << type.name;
        EXPECT_EQ(type.info->number, type.number);
        EXPECT_STREQ(type.info->name, type.name);
        EXPECT_EQ(type.info->nameSize, static_cast<int>(std::strlen(type.name))) << type.name;
    }
}

// The list of classes that the sweeps walk is the dictionary's: each class
// the family files declare, with its number, and no other; and every class
// that a field names as its member is on the list too.
TEST(ClassList, WalksEveryClass) {
    std::set<std::pair<int, std::string>> listed, declared;
    std::set<const MsgClassInfo *> infos;
    for (const TypeEntry &t : kTypes) {
        listed.insert({t.number, t.name});
        infos.insert(t.info);
    }
    for (const TypeEntry &t : kTypes) {
        for (int i = 0; i < t.info->fieldCount; ++i) {
            if (const MsgClassInfo *member = t.info->fields[i].member) {
                EXPECT_TRUE(infos.count(member)) << t.name << " names " << member->name;
            }
        }
    }
#if defined(MSGLIB_DICTIONARY_FILES)
    std::string files = MSGLIB_DICTIONARY_FILES;
    for (std::size_t from = 0; from <= files.size();) {
        const std::size_t to = std::min(files.find('|', from), files.size());
        const std::string path = files.substr(from, to - from);
        from = to + 1;
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        std::string word, name;
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            if (fields >> word && word == "message" && fields >> number >> name) declared.insert({number, name});
        }
    }
    EXPECT_EQ(listed, declared);
#endif
}

} // namespace
