// Every class of the dictionary, through every operation: a fresh object and
// a filled one survive ToMsg, Load and Copy with their dumps unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "field_values.h"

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
    EXPECT_EQ(dump.rfind("\n            <msgnum> : " + std::to_string(type.number) + "\n", 0), 0u);
    EXPECT_EQ(LastError(*loaded), "");
}

TEST_P(EveryClass, FilledObjectSurvivesRoundTripAndCopy) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> object(type.make());
    Fill(*object, *type.info, 0);
    const std::string dump = DumpText(*object);
    EXPECT_EQ(dump.find(kUnsetRepr), std::string::npos) << dump;

    MsgPtr msg(object->ToMsg());
    ASSERT_TRUE(msg) << LastError(*object);
    std::unique_ptr<CMsgBase> loaded(type.make());
    ASSERT_EQ(loaded->Load(msg.get()), 0) << LastError(*loaded);
    EXPECT_EQ(DumpText(*loaded), dump);

    // Copy through the array class, whose Copy reaches the class's own.
    std::unique_ptr<CMsgPtrArray> source(type.makeArray()), target(type.makeArray());
    ASSERT_EQ(source->SetSize(1), 1);
    MsgPtr again(object->ToMsg());
    ASSERT_EQ(source->GetAt(0)->Load(again.get()), 0);
    ASSERT_EQ(target->SetSize(3), 3);
    ASSERT_EQ(target->Load(nullptr), -12);
    CMsg holder(1);
    ASSERT_EQ(holder.SetValue(1, source->ToMsg(0)), 0);
    CMsgArray list;
    ASSERT_EQ(holder.GetValue(1, &list), 0);
    ASSERT_EQ(target->Load(&list), 0);
    EXPECT_EQ(DumpText(*target), std::string("\n") + type.name + "_Array [0]" + dump);
}

TEST_P(EveryClass, RefusesOtherMessageNumbers) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> object(type.make());
    const int other = type.number == 9999 ? 1 : type.number + 1;
    CMsg msg(other);
    EXPECT_EQ(object->Load(&msg), -28);
    EXPECT_EQ(LastError(*object), "invalid input message of service(" + std::to_string(other) + "," +
                                      std::to_string(type.number) + ")");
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

std::vector<TypeEntry> TypesWithLists() {
    std::vector<TypeEntry> types;
    for (const TypeEntry &type : kTypes)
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

INSTANTIATE_TEST_SUITE_P(Dictionary, EveryClass, ::testing::ValuesIn(kTypes), TypeName);
INSTANTIATE_TEST_SUITE_P(Dictionary, EveryClassWithLists, ::testing::ValuesIn(TypesWithLists()), TypeName);

TEST(Dictionary, NumbersAndNamesAreUnique) {
    std::set<int> numbers;
    std::set<std::string> names;
    for (const TypeEntry &type : kTypes) {
        EXPECT_TRUE(numbers.insert(type.number).second) << type.number;
        EXPECT_TRUE(names.insert(type.name).second) << type.name;
        EXPECT_EQ(type.info->number, type.number);
        EXPECT_STREQ(type.info->name, type.name);
    }
}

} // namespace
