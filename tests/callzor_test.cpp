// The call-library layer: value types, the generic message and its
// dictionary, and the test seams.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "callzor.h"
#include "callzor_testing.h"

namespace {

using callzor_testing::Call;
using callzor_testing::ScopedFailure;

std::string Text(const CString &s) { return std::string(s.ToStr(), static_cast<std::size_t>(s.GetSize())); }

TEST(CString, SmallAndLargeTextsCopyAndMove) {
    const std::string longText(300, 'x');
    for (const std::string &value : {std::string(""), std::string("EUR"), std::string(23, 'a'), std::string(24, 'b'), longText}) {
        CString s(value.c_str());
        EXPECT_EQ(Text(s), value);
        EXPECT_EQ(s.IsValid(), !value.empty());
        CString copy(s);
        CString assigned;
        assigned = s;
        CString moved(std::move(copy));
        EXPECT_EQ(Text(assigned), value);
        EXPECT_EQ(Text(moved), value);
        EXPECT_EQ(copy.GetSize(), 0);
        CString &alias = s;
        s = alias; // self-assignment keeps the text
        EXPECT_EQ(Text(s), value);
    }
}

TEST(CString, AssignsFromItsOwnText) {
    CString s(std::string(40, 'q').c_str());
    s = s.ToStr() + 30; // a suffix of its own heap text
    EXPECT_EQ(Text(s), std::string(10, 'q'));
}

TEST(CString, FormatTakesValuesAsArguments) {
    CString s;
    EXPECT_EQ(s.Format("%s:%04d", "M_X", 10), 8);
    EXPECT_EQ(Text(s), "M_X:0010");
    EXPECT_EQ(Text(CFormat("%s", "100% sure\n")), "100% sure\n");
    const std::string longText(1000, 'z');
    EXPECT_EQ(Text(CFormat("[%s]", longText.c_str())), "[" + longText + "]");
}

TEST(ValueTypes, StartUnsetAndRenderUnsetValues) {
    CInt i;
    CDbl d;
    CBool b;
    CDate n;
    CString s;
    EXPECT_FALSE(i.isSet || d.isSet || b.isSet || n.isSet || s.IsValid());
    EXPECT_EQ(i.value, 0);
    EXPECT_EQ(d.value, 0.0);
    for (const CString &r : {i.Repr(), d.Repr('f', -1), b.Repr(), n.Repr(), s.Repr()}) EXPECT_EQ(Text(r), kUnsetRepr);
    i = 7;
    d = 2.5;
    b = false;
    n = "20261213";
    EXPECT_EQ(Text(i.Repr()), "7");
    EXPECT_EQ(Text(d.Repr('f', 2)), "2.50");
    EXPECT_EQ(Text(d.Repr('s', 2)), "2.50"); // only floating conversions reach the format
    EXPECT_EQ(Text(b.Repr()), "N");
    EXPECT_EQ(Text(n.Repr()), "20261213");
}

TEST(ValueArrays, ReprJoinsElements) {
    CIntArray ints;
    EXPECT_EQ(Text(ints.Repr(", ", false)), "");
    for (int v : {1, -2, 3}) ints.Add(v);
    EXPECT_EQ(Text(ints.Repr(", ", false)), "1, -2, 3");
    EXPECT_EQ(Text(ints.Repr(";", true)), "{1;-2;3}");
    CDblArray dbls;
    dbls.Add(0.5);
    dbls.Add(2.0);
    EXPECT_EQ(Text(dbls.Repr(", ", false)), "5.000000000000000e-01, 2.000000000000000e+00");
    CIntArray copy = ints;
    copy.Add(4);
    EXPECT_EQ(ints.GetSize(), 3);
    EXPECT_EQ(copy.GetAt(3), 4);
    EXPECT_EQ(copy.GetAt(4), 0);
    EXPECT_EQ(copy.GetAt(-1), 0);
}

TEST(CStream, AppendsBytes) {
    CStream stream;
    EXPECT_EQ(stream.AppendData("ab", 2), 0);
    EXPECT_EQ(stream.AppendData("c\0d", 3), 0);
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(std::string(stream.GetData(), 5), std::string("abc\0d", 5));
    EXPECT_EQ(stream.AppendData(nullptr, 1), -1);
    EXPECT_EQ(stream.AppendData("x", -1), -1);
    EXPECT_EQ(stream.GetSize(), 5);
}

TEST(CException, KeepsTextAndCode) {
    CException e("M_X_Array::[] out of index (0 <= 3 < 2)", -27);
    CException copy = e;
    EXPECT_STREQ(copy.GetText(), "M_X_Array::[] out of index (0 <= 3 < 2)");
    EXPECT_EQ(copy.GetCode(), -27);
}

TEST(CMsgDic, ValidMessageNumbers) {
    for (int n : {1, 10, 9999}) EXPECT_TRUE(CMsgDic::IsValidMsgNum(n)) << n;
    for (int n : {0, 10000, -1, -10}) EXPECT_FALSE(CMsgDic::IsValidMsgNum(n)) << n;
}

TEST(CMsgDic, KnowsTheDictionaryLabels) {
    CMsgDic *dic = MA_GetMsgDic();
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic, MA_GetMsgDic());
    EXPECT_EQ(dic->FindTag("sSysReasonText"), 7);
    EXPECT_EQ(dic->FindTag("maTrmPeriod"), 4569);
    EXPECT_EQ(dic->FindTag("dCapitalPaymentRatio"), 3634);
    EXPECT_EQ(dic->FindTag("sNoSuchLabel"), -1);
    EXPECT_EQ(dic->FindTag(nullptr), -1);
}

TEST(CMsg, NumbersAndPlaceInTree) {
    CMsg msg(3540);
    EXPECT_EQ(msg.GetSelfNum(), 3540);
    EXPECT_EQ(msg.GetMsgNum(), 3540);
    EXPECT_TRUE(msg.IsEmpty());
    msg.SetRootNum(42);
    EXPECT_EQ(msg.GetMsgNum(), 42);
    EXPECT_EQ(msg.GetSelfNum(), 3540);

    CMsg defaulted;
    EXPECT_EQ(defaulted.GetSelfNum(), 0);

    auto *nested = new CMsg(3404);
    ASSERT_EQ(msg.SetValue(4569, nested), 0);
    EXPECT_EQ(nested->GetParentMsg(), &msg);
    EXPECT_EQ(nested->GetSelfTagNum(), 4569);
    EXPECT_EQ(nested->GetMsgNum(), 42);
    EXPECT_FALSE(msg.IsEmpty());
}

TEST(CMsg, GetValueByKind) {
    CMsg msg(1);
    CInt unsetInt;
    ASSERT_EQ(msg.SetValue(1, unsetInt), 0);
    ASSERT_EQ(msg.SetValue(2, 2.5), 0);
    ASSERT_EQ(msg.SetValue(3, CBool(true)), 0);
    ASSERT_EQ(msg.SetValue(4, "text"), 0);
    ASSERT_EQ(msg.SetValue(5, CDate("20261213")), 0);

    CInt i = CInt(9);
    EXPECT_EQ(msg.GetValue(1, &i), 0);
    EXPECT_FALSE(i.isSet); // the flag travels with the value
    CDbl d;
    EXPECT_EQ(msg.GetValue(2, &d), 0);
    EXPECT_EQ(d.value, 2.5);
    EXPECT_TRUE(d.isSet);
    CBool b;
    EXPECT_EQ(msg.GetValue(3, &b), 0);
    EXPECT_TRUE(b.value && b.isSet);
    CString s;
    EXPECT_EQ(msg.GetValue(4, &s), 0);
    EXPECT_EQ(Text(s), "text");
    CDate n;
    EXPECT_EQ(msg.GetValue(5, &n), 0);
    EXPECT_EQ(Text(n.text), "20261213");
    EXPECT_TRUE(n.isSet);

    // Nothing under the tag: -1, and the value is left alone.
    CInt kept(5);
    EXPECT_EQ(msg.GetValue(99, &kept), CALLZOR_NOT_FOUND);
    EXPECT_EQ(kept.value, 5);
    // A value of another kind under the tag is a failure, not a conversion.
    EXPECT_EQ(msg.GetValue(4, &kept), CALLZOR_WRONG_KIND);
    CMsg *nested = nullptr;
    EXPECT_EQ(msg.GetValue(1, &nested), CALLZOR_WRONG_KIND);
    EXPECT_EQ(msg.GetValue(1, static_cast<CInt *>(nullptr)), CALLZOR_BAD_ARGUMENT);
}

TEST(CMsg, ListsCollectEveryCellUnderTheTag) {
    for (bool ascending : {true, false}) {
        CMsg msg(1);
        if (!ascending) {
            ASSERT_EQ(msg.SetValue(50, 1), 0);
        }
        for (int v : {1, 2, 3}) ASSERT_EQ(msg.SetValue(10, v), 0);
        ASSERT_EQ(msg.SetValue(20, 1.5), 0);
        if (!ascending) {
            ASSERT_EQ(msg.SetValue(10, 4), 0); // out of order: found all the same
        }
        CIntArray ints;
        ints.Add(99);
        ASSERT_EQ(msg.GetValue(10, &ints), 0);
        ASSERT_EQ(ints.GetSize(), ascending ? 3 : 4);
        EXPECT_EQ(ints.GetAt(0), 1);
        EXPECT_EQ(ints.GetAt(2), 3);
        CDblArray dbls;
        EXPECT_EQ(msg.GetValue(20, &dbls), 0);
        EXPECT_EQ(dbls.GetSize(), 1);
        EXPECT_EQ(msg.GetValue(10, &dbls), CALLZOR_WRONG_KIND);
        EXPECT_EQ(msg.GetValue(30, &dbls), CALLZOR_NOT_FOUND);
        EXPECT_EQ(dbls.GetSize(), 1);
    }
}

TEST(CMsg, NestedMessagesAndLists) {
    CMsg msg(3565);
    CMsg *first = new CMsg(3404);
    CMsg *second = new CMsg(3404);
    ASSERT_EQ(msg.SetValue(4569, first), 0);
    ASSERT_EQ(msg.SetValue(4569, second), 0);
    CMsgArray list;
    ASSERT_EQ(msg.GetValue(4569, &list), 0);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(0), first);
    EXPECT_EQ(list.GetAt(1), second);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    CMsgArray copy;
    copy = list; // refers to the same messages, owns none
    EXPECT_EQ(copy.GetAt(1), second);
    CMsg *got = nullptr;
    ASSERT_EQ(msg.GetValue(4569, &got), 0);
    EXPECT_EQ(got, first);
    EXPECT_EQ(msg.GetValue(1, &list), CALLZOR_NOT_FOUND);

    // Written out of tag order: the list still holds every message under the
    // tag, in the order written.
    auto *third = new CMsg(3404);
    ASSERT_EQ(msg.SetValue(558, CDate("20261213")), 0);
    ASSERT_EQ(msg.SetValue(4569, third), 0);
    ASSERT_EQ(msg.GetValue(4569, &list), 0);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetAt(2), third);
    CMsgArray copied(list);
    EXPECT_EQ(copied.GetAt(2), third);
}

TEST(CMsg, RefusesAttachmentsThatWouldShareOrLoop) {
    CMsg root(1);
    auto *child = new CMsg(2);
    ASSERT_EQ(root.SetValue(5, child), 0);
    CMsg other(3);
    EXPECT_EQ(other.SetValue(5, child), CALLZOR_BAD_ARGUMENT); // already owned by root
    EXPECT_EQ(child->SetValue(6, &root), CALLZOR_BAD_ARGUMENT); // root would own itself
    EXPECT_EQ(root.SetValue(5, &root), CALLZOR_BAD_ARGUMENT);
    EXPECT_EQ(root.SetValue(5, static_cast<CMsg *>(nullptr)), CALLZOR_BAD_ARGUMENT);
    EXPECT_EQ(root.SetValue(5, static_cast<const char *>(nullptr)), CALLZOR_BAD_ARGUMENT);
}

TEST(CMsg, SetValueByLabel) {
    CMsg msg(10);
    ASSERT_EQ(msg.SetValue("sSysReasonText", "bad input"), 0);
    CString value("late");
    ASSERT_EQ(msg.SetValue("sBuySell", value), 0);
    EXPECT_EQ(msg.SetValue("sUnknownLabel", "x"), CALLZOR_BAD_ARGUMENT);
    CString s;
    ASSERT_EQ(msg.GetValue(7, &s), 0);
    EXPECT_EQ(Text(s), "bad input");
    ASSERT_EQ(msg.GetValue(147, &s), 0);
    EXPECT_EQ(Text(s), "late");
    ASSERT_EQ(msg.SetValue(7, value), 0);
}

// Assignment and copy give the target nested messages of its own, so that
// destroying both releases each one once (checked under the sanitizers).
TEST(CMsg, AssignmentCopiesNestedMessages) {
    CMsg source(3565);
    auto *nested = new CMsg(3404);
    ASSERT_EQ(nested->SetValue(205, CDate("20270101")), 0);
    ASSERT_EQ(source.SetValue(4569, nested), 0);
    ASSERT_EQ(source.SetValue(558, CDate("20261213")), 0);

    CMsg target(1);
    ASSERT_EQ(target.SetValue(1, 1), 0);
    target = source;
    CMsg copied(source);
    for (CMsg *m : {&target, &copied}) {
        EXPECT_EQ(m->GetSelfNum(), 3565);
        CMsg *got = nullptr;
        ASSERT_EQ(m->GetValue(4569, &got), 0);
        EXPECT_NE(got, nested);
        EXPECT_EQ(got->GetParentMsg(), m);
        CDate date;
        ASSERT_EQ(got->GetValue(205, &date), 0);
        EXPECT_EQ(Text(date.text), "20270101");
        CInt gone;
        EXPECT_EQ(m->GetValue(1, &gone), CALLZOR_NOT_FOUND);
    }
    CMsg &alias = target;
    target = alias;
    EXPECT_EQ(CallzorInspector::CellCount(target), 2);
}

TEST(CMsg, AssignmentFromOwnDescendant) {
    CMsg root(1);
    auto *child = new CMsg(2);
    ASSERT_EQ(child->SetValue(7, "inner"), 0);
    ASSERT_EQ(root.SetValue(5, child), 0);
    root = *child;
    EXPECT_EQ(root.GetSelfNum(), 2);
    CString s;
    EXPECT_EQ(root.GetValue(7, &s), 0);
    EXPECT_EQ(Text(s), "inner");
}

TEST(CMsg, DeepNestingIsReleasedWithoutRecursion) {
    auto root = std::make_unique<CMsg>(1);
    CMsg *tip = root.get();
    for (int i = 0; i < 100000; ++i) {
        auto *next = new CMsg(1);
        ASSERT_EQ(tip->SetValue(1, next), 0);
        tip = next;
    }
    CMsg copy(*root);
    EXPECT_EQ(CallzorInspector::CellCount(copy), 1);
    root.reset();
}

TEST(CMsgValue, CopiesOwnTheirNestedMessage) {
    CMsg msg(1);
    ASSERT_EQ(msg.SetValue(3, new CMsg(2)), 0);
    ASSERT_EQ(msg.SetValue(4, "a text longer than the inline storage"), 0);
    const CMsgValue *cell = CallzorInspector::CellAt(msg, 0);
    ASSERT_NE(cell, nullptr);
    CMsgValue copy(*cell);
    ASSERT_NE(copy.GetMsg(), nullptr);
    EXPECT_NE(copy.GetMsg(), cell->GetMsg());
    copy = *CallzorInspector::CellAt(msg, 1);
    EXPECT_EQ(copy.GetMsg(), nullptr);
    EXPECT_STREQ(copy.GetText(), "a text longer than the inline storage");
    EXPECT_EQ(copy.GetKind(), CMsgValue::kStr);
}

TEST(Inspector, EnumeratesCellsInOrder) {
    CMsg msg(1);
    ASSERT_EQ(msg.SetValue(8, CInt()), 0);
    ASSERT_EQ(msg.SetValue(6, CDbl(1.0)), 0);
    ASSERT_EQ(msg.SetValue(7, ""), 0);
    ASSERT_EQ(CallzorInspector::CellCount(msg), 3);
    const CMsgValue *c0 = CallzorInspector::CellAt(msg, 0);
    const CMsgValue *c1 = CallzorInspector::CellAt(msg, 1);
    const CMsgValue *c2 = CallzorInspector::CellAt(msg, 2);
    EXPECT_EQ(c0->GetTag(), 8);
    EXPECT_EQ(c0->GetKind(), CMsgValue::kInt);
    EXPECT_FALSE(c0->IsSet());
    EXPECT_EQ(c1->GetTag(), 6);
    EXPECT_TRUE(c1->IsSet());
    EXPECT_EQ(c2->GetKind(), CMsgValue::kStr);
    EXPECT_EQ(CallzorInspector::CellAt(msg, 3), nullptr);
    // Reading still finds values written out of tag order.
    CInt i;
    EXPECT_EQ(msg.GetValue(8, &i), 0);
}

TEST(Injection, FailsTheChosenCall) {
    CMsg msg(1);
    ASSERT_EQ(msg.SetValue(1, 1), 0);
    ASSERT_EQ(msg.SetValue(2, 2), 0);
    {
        ScopedFailure failure(Call::GetValue, 2, -5);
        CInt v;
        EXPECT_EQ(msg.GetValue(1, &v), 0); // another tag
        EXPECT_EQ(msg.GetValue(2, &v), -5);
        EXPECT_EQ(msg.GetValue(2, &v), 0); // once only
    }
    {
        ScopedFailure failure(Call::SetValue, -1, -9, 2);
        EXPECT_EQ(msg.SetValue(3, 3), 0);
        EXPECT_EQ(msg.SetValue(4, 4), -9); // the second call, any tag
        EXPECT_EQ(CallzorInspector::CellCount(msg), 3);
    }
    {
        ScopedFailure failure(Call::SetValue, 5, -7);
        auto *nested = new CMsg(2);
        EXPECT_EQ(msg.SetValue(5, nested), -7);
        EXPECT_EQ(nested->GetParentMsg(), nullptr); // still the caller's
        delete nested;
    }
}

} // namespace
