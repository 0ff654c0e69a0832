// The pattern that every message and array class follows: Load, ToMsg, Copy,
// the array operations, and every failure code and text; the trees that ToMsg
// writes, which serve as any other message, and Load into objects and lists
// that already hold values, which ends as Load into new ones; and a client's
// array class that overrides the operations Load and Copy are made of.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "field_values.h"
#include "kinds/kinds.h"
#include "market/market.h"
#include "test_support.h"

namespace {

using callzor_testing::Call;
using callzor_testing::ScopedFailure;

// The test records' numbers, as their own tables give them.
const int kLeafNumber = M_KindsLeaf::ClassInfo.number;
const int kKindsNumber = M_AllKinds::ClassInfo.number;
const std::string kLeaf = std::to_string(kLeafNumber);
const std::string kKinds = std::to_string(kKindsNumber);
const std::string kHolder = std::to_string(M_KindsHolder::ClassInfo.number);

MsgPtr SysRejectMsg(int code, const char *text, int refNo) {
    auto msg = std::make_unique<CMsg>(10);
    msg->SetValue(6, code);
    msg->SetValue(7, text);
    msg->SetValue(8, refNo);
    return msg;
}

// ---------------------------------------------------------------- messages

TEST(Message, FreshObject) {
    M_SysReject reject;
    EXPECT_EQ(Text(reject.Repr()), "M_SysReject(CMsg0010)");
    EXPECT_EQ(Text(M_SeriesSched().Repr()), "M_SeriesSched(CMsg3565)");
    EXPECT_EQ(LastError(reject), "");
    EXPECT_FALSE(reject.iSysCode.isSet);
    EXPECT_FALSE(reject.sSysReasonText.IsValid());
    EXPECT_FALSE(reject.iSysRefMsgNo.isSet);
    // Members are built by their own constructors, with their own numbers.
    M_KindsHolder holder;
    EXPECT_EQ(Text(holder.mTestKinds.mTestLeaf.Repr()), "M_KindsLeaf(CMsg" + kLeaf + ")");
}

TEST(Message, LoadRefusesAnotherMessageNumber) {
    M_SysReject reject;
    reject.iSysCode = 1;
    CMsg other(3540);
    other.SetValue(6, 99);
    EXPECT_EQ(reject.Load(&other), -28);
    EXPECT_EQ(LastError(reject), "invalid input message of service(3540,10)");
    EXPECT_EQ(reject.iSysCode.value, 1);
    // Twin classes with one field list are still two message types.
    M_TreeParam tree;
    M_FdmParam fdm;
    MsgPtr fdmMsg(fdm.ToMsg());
    EXPECT_EQ(tree.Load(fdmMsg.get()), -28);
    EXPECT_EQ(LastError(tree), "invalid input message of service(3394,3393)");
}

TEST(Message, LoadOfNoMessageChangesNothing) {
    M_SysReject reject;
    reject.iSysCode = 3;
    EXPECT_EQ(reject.Load(nullptr), -12);
    EXPECT_EQ(reject.iSysCode.value, 3);
    EXPECT_EQ(LastError(reject), "");
}

TEST(Message, LoadFillsOnTopOfWhatTheObjectHolds) {
    M_SysReject reject;
    MsgPtr full = SysRejectMsg(5, "bad input", 3540);
    ASSERT_EQ(reject.Load(full.get()), 0);
    CMsg partial(10);
    partial.SetValue(6, 7);
    ASSERT_EQ(reject.Load(&partial), 0);
    EXPECT_EQ(reject.iSysCode.value, 7);
    EXPECT_EQ(Text(reject.sSysReasonText), "bad input");
    EXPECT_EQ(reject.iSysRefMsgNo.value, 3540);
}

TEST(Message, ValueFieldFailureStopsTheLoad) {
    M_SysReject reject;
    MsgPtr msg = SysRejectMsg(5, "bad input", 3540);
    ScopedFailure failure(Call::GetValue, 7, -5);
    EXPECT_EQ(reject.Load(msg.get()), -5);
    EXPECT_EQ(LastError(reject), "M_SysReject:GET_VAL_ONE(M0010.T7) fail");
    EXPECT_EQ(reject.iSysCode.value, 5);     // read before the failure
    EXPECT_FALSE(reject.iSysRefMsgNo.isSet); // after it: untouched
}

TEST(Message, WrongKindUnderATagIsAFailure) {
    M_SysReject reject;
    CMsg msg(10);
    msg.SetValue(6, "not a number");
    EXPECT_EQ(reject.Load(&msg), CALLZOR_WRONG_KIND);
    EXPECT_EQ(LastError(reject), "M_SysReject:GET_VAL_ONE(M0010.T6) fail");
}

TEST(Message, SubMessageOfAnotherTypeFailsThroughTheParent) {
    M_AllKinds kinds;
    CMsg msg(kKindsNumber);
    msg.SetValue(9008, new CMsg(3404));
    EXPECT_EQ(kinds.Load(&msg), -28);
    EXPECT_EQ(LastError(kinds.mTestLeaf), "invalid input message of service(3404," + kLeaf + ")");
    EXPECT_EQ(LastError(kinds), "M_AllKinds:GET_SUB_ONE(M" + kKinds + ".T9008) fail");
}

TEST(Message, ArrayElementOfAnotherTypeFailsThroughTheParent) {
    M_SeriesSched sched;
    CMsg msg(3565);
    msg.SetValue(4569, new CMsg(3404));
    msg.SetValue(4569, new CMsg(3403));
    EXPECT_EQ(sched.Load(&msg), -28);
    EXPECT_EQ(LastError(sched), "M_SeriesSched:GET_SUB_ARR(M3565.T4569) fail");
    ASSERT_EQ(sched.maTrmPeriod.GetSize(), 2);
    EXPECT_EQ(LastError(sched.maTrmPeriod[1]), "invalid input message of service(3403,3404)");
    EXPECT_EQ(LastError(sched.maTrmPeriod), "");
}

TEST(Message, SubMessageTagsThatCannotBeReadAreSkipped) {
    M_AllKinds kinds;
    kinds.mTestLeaf.iLeafCount = 4;
    ASSERT_EQ(kinds.maTestLeaves.SetSize(2), 2);
    CMsg msg(kKindsNumber);
    auto *leaf = new CMsg(kLeafNumber);
    leaf->SetValue(9101, 8);
    msg.SetValue(9008, leaf);
    msg.SetValue(9009, new CMsg(kLeafNumber));
    ScopedFailure failure(Call::GetValue, 9008, -6);
    EXPECT_EQ(kinds.Load(&msg), 0);
    EXPECT_EQ(kinds.mTestLeaf.iLeafCount.value, 4);
    EXPECT_EQ(kinds.maTestLeaves.GetSize(), 1); // present: replaced
}

TEST(Message, ToMsgOfAFreshObjectWritesEveryField) {
    M_AllKinds kinds;
    MsgPtr msg(kinds.ToMsg());
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->GetSelfNum(), kKindsNumber);
    const std::vector<Cell> expected = {
        {9001, CMsgValue::kInt, false},  {9002, CMsgValue::kDbl, false},  {9003, CMsgValue::kStr, true},
        {9004, CMsgValue::kDate, false}, {9005, CMsgValue::kBool, false}, {9008, CMsgValue::kMsg, true},
        {9011, CMsgValue::kDbl, false},  {9012, CMsgValue::kInt, false},
    };
    EXPECT_EQ(Cells(*msg), expected);
    CMsg *leaf = nullptr;
    ASSERT_EQ(msg->GetValue(9008, &leaf), 0);
    EXPECT_EQ(leaf->GetSelfNum(), kLeafNumber);
    EXPECT_EQ(Cells(*leaf), (std::vector<Cell>{{9101, CMsgValue::kInt, false}}));
}

TEST(Message, ListsAreWrittenOneValueAPiece) {
    M_AllKinds kinds;
    for (int v : {3, 1, 2}) kinds.iaTestCounts.Add(v);
    kinds.daTestRates.Add(0.25);
    ASSERT_EQ(kinds.maTestLeaves.SetSize(2), 2);
    kinds.maTestLeaves[1].iLeafCount = 6;
    MsgPtr msg(kinds.ToMsg());
    ASSERT_TRUE(msg);
    CIntArray counts;
    ASSERT_EQ(msg->GetValue(9006, &counts), 0);
    ASSERT_EQ(counts.GetSize(), 3);
    EXPECT_EQ(counts.GetAt(0), 3);
    EXPECT_EQ(counts.GetAt(2), 2);
    CMsgArray leaves;
    ASSERT_EQ(msg->GetValue(9009, &leaves), 0);
    ASSERT_EQ(leaves.GetSize(), 2);
    CInt count;
    ASSERT_EQ(leaves.GetAt(1)->GetValue(9101, &count), 0);
    EXPECT_EQ(count.value, 6);
}

// Each way ToMsg can fail gives no message and its text; the partly built
// message and a nested message that failed to attach are released.
TEST(Message, ToMsgFailures) {
    struct Case {
        const char *what;
        int tag; // SetValue call to fail
        int occurrence;
        std::string error; // the holder's text, or the inner record's
        bool inner;
    };
    const Case cases[] = {
        {"a value field", 9002, 1, "M_AllKinds:SET_VAL_ONE(M" + kKinds + ".T9002) fail", true},
        {"an integer list element", 9006, 2, "M_AllKinds:SET_VAL_ONE(M" + kKinds + ".T9006) fail", true},
        {"a sub-message gives none", 9101, 1, "M_AllKinds:SET_SUB_ONE(M" + kKinds + ".T9008) fail", true},
        {"attaching a sub-message", 9008, 1, "M_AllKinds:SET_VAL_ONE(M" + kKinds + ".T9008) fail", true},
        {"an array element gives none", 9101, 3, "M_AllKinds:SET_SUB_ARR(M" + kKinds + ".T9009) fail", true},
        {"attaching an array element", 9009, 2, "M_AllKinds:SET_VAL_ONE(M" + kKinds + ".T9009) fail", true},
        {"the holder's own member", 9020, 1, "M_KindsHolder:SET_VAL_ONE(M" + kHolder + ".T9020) fail", false},
    };
    for (const Case &c : cases) {
        M_KindsHolder holder;
        M_AllKinds &kinds = holder.mTestKinds;
        for (int v : {1, 2, 3}) kinds.iaTestCounts.Add(v);
        ASSERT_EQ(kinds.maTestLeaves.SetSize(3), 3);
        ScopedFailure failure(Call::SetValue, c.tag, -9, c.occurrence);
        EXPECT_EQ(holder.ToMsg(), nullptr) << c.what;
        EXPECT_EQ(c.inner ? LastError(kinds) : LastError(holder), c.error) << c.what;
    }
}

// A long list in a nested message takes a large cell table: from the tree's
// arena, in a chunk of its own, or from the heap past a size. Around each
// table size, one of the lengths fills its table to the last cell, so that a
// table or chunk shorter than it claims shows under the sanitizers.
TEST(Message, LongListsInANestedMessage) {
    for (int tableSize : {512, 1024, 2048, 4096}) {
        for (int count = tableSize - 8; count <= tableSize + 8; ++count) {
            SCOPED_TRACE(std::to_string(count) + " values");
            M_KindsHolder holder;
            for (int k = 0; k < count; ++k) holder.mTestKinds.daTestRates.Add(k + 0.5);
            MsgPtr msg(holder.ToMsg());
            ASSERT_TRUE(msg);
            M_KindsHolder back;
            ASSERT_EQ(back.Load(msg.get()), 0);
            const CDblArray &rates = back.mTestKinds.daTestRates;
            ASSERT_EQ(rates.GetSize(), count);
            for (int k = 0; k < count; ++k) ASSERT_EQ(rates.GetAt(k), k + 0.5) << k;
            EXPECT_EQ(DumpText(back), DumpText(holder));
        }
    }
}

// A class whose fields are out of tag order reads a message whose cells are
// in tag order, as a peer may write it, searching back behind its cursor;
// its own ToMsg writes the cells in field order, out of tag order, and they
// read back the same.
TEST(Message, FieldsOutOfTagOrder) {
    CMsg msg(M_KindsGivenOrder::ClassInfo.number);
    auto leaf = [](int count) {
        auto *m = new CMsg(kLeafNumber);
        m->SetValue(9101, count);
        return m;
    };
    ASSERT_EQ(msg.SetValue(9030, 7), 0);
    ASSERT_EQ(msg.SetValue(9031, 0.5), 0);
    ASSERT_EQ(msg.SetValue(9031, 1.5), 0);
    ASSERT_EQ(msg.SetValue(9032, 2.5), 0);
    ASSERT_EQ(msg.SetValue(9033, "EUR"), 0);
    ASSERT_EQ(msg.SetValue(9034, CDate("20261213")), 0);
    ASSERT_EQ(msg.SetValue(9035, CBool(true)), 0);
    ASSERT_EQ(msg.SetValue(9036, 3), 0);
    ASSERT_EQ(msg.SetValue(9036, 4), 0);
    ASSERT_EQ(msg.SetValue(9037, leaf(5)), 0);
    ASSERT_EQ(msg.SetValue(9038, leaf(6)), 0);
    ASSERT_EQ(msg.SetValue(9038, leaf(8)), 0);

    M_KindsGivenOrder given;
    ASSERT_EQ(given.Load(&msg), 0) << LastError(given);
    EXPECT_EQ(given.iGivenCount.value, 7);
    EXPECT_EQ(Text(given.daGivenRates.Repr(",", false)), "5.000000000000000e-01,1.500000000000000e+00");
    EXPECT_EQ(given.dGivenRate.value, 2.5);
    EXPECT_EQ(Text(given.sGivenCode), "EUR");
    EXPECT_EQ(Text(given.nGivenDate.text), "20261213");
    EXPECT_TRUE(given.bGivenFlag.value && given.bGivenFlag.isSet);
    EXPECT_EQ(Text(given.iaGivenCounts.Repr(",", false)), "3,4");
    EXPECT_EQ(given.mGivenLeaf.iLeafCount.value, 5);
    ASSERT_EQ(given.maGivenLeaves.GetSize(), 2);
    EXPECT_EQ(given.maGivenLeaves[1].iLeafCount.value, 8);

    MsgPtr written(given.ToMsg());
    ASSERT_TRUE(written);
    std::vector<int> tags;
    for (const Cell &cell : Cells(*written)) tags.push_back(cell.tag);
    EXPECT_EQ(tags, (std::vector<int>{9030, 9033, 9031, 9031, 9032, 9034, 9035, 9037, 9036, 9036, 9038, 9038}));
    M_KindsGivenOrder back;
    ASSERT_EQ(back.Load(written.get()), 0) << LastError(back);
    EXPECT_EQ(DumpText(back), DumpText(given));
}

// A list that ToMsg writes below the tag of the cell before it puts the
// message's cells out of tag order, also when it holds a single value: a
// reader that took them for ordered would look for it ahead of its cursor
// and miss it.
TEST(Message, ListsOfOneValueOutOfTagOrder) {
    for (int count : {1, 2}) {
        SCOPED_TRACE(std::to_string(count) + " values a list");
        M_KindsGivenOrder given;
        given.sGivenCode = "EUR";
        given.mGivenLeaf.iLeafCount = 5;
        for (int i = 0; i < count; ++i) {
            given.daGivenRates.Add(0.5 + i);
            given.iaGivenCounts.Add(3 + i);
        }
        MsgPtr written(given.ToMsg());
        ASSERT_TRUE(written);
        CDblArray rates;
        CIntArray counts;
        ASSERT_EQ(written->GetValue(9031, &rates), 0);
        ASSERT_EQ(written->GetValue(9036, &counts), 0);
        EXPECT_EQ(rates.GetSize(), count);
        EXPECT_EQ(counts.GetSize(), count);
        M_KindsGivenOrder back;
        ASSERT_EQ(back.Load(written.get()), 0) << LastError(back);
        EXPECT_EQ(DumpText(back), DumpText(given));
    }
}

// A date holds a value by its flag, not by its text: one set to the empty
// text travels as set, and one never set travels unset.
TEST(Message, DateSetToTheEmptyTextTravelsAsSet) {
    M_SeriesSched sched;
    sched.nCalcDate = "";
    ASSERT_TRUE(sched.nCalcDate.isSet);
    MsgPtr msg(sched.ToMsg());
    ASSERT_TRUE(msg);
    CDate date("20261213");
    ASSERT_EQ(msg->GetValue(558, &date), 0);
    EXPECT_TRUE(date.isSet);
    EXPECT_EQ(Text(date.text), "");
    M_SeriesSched back;
    ASSERT_EQ(back.Load(msg.get()), 0);
    EXPECT_TRUE(back.nCalcDate.isSet);
    EXPECT_EQ(Text(back.nCalcDate.text), "");
    EXPECT_FALSE(back.nEndDate.isSet);
    M_SeriesSched copy;
    copy.Copy(back);
    EXPECT_TRUE(copy.nCalcDate.isSet);
    EXPECT_NE(DumpText(copy).find("\n           nCalcDate : []\n"), std::string::npos) << DumpText(copy);
}

TEST(Message, FailureTextOutlivesLaterSuccess) {
    M_SysReject reject;
    {
        ScopedFailure failure(Call::SetValue, 7, -3);
        EXPECT_EQ(reject.ToMsg(), nullptr);
    }
    MsgPtr msg(reject.ToMsg());
    EXPECT_TRUE(msg);
    EXPECT_EQ(LastError(reject), "M_SysReject:SET_VAL_ONE(M0010.T7) fail");
}

TEST(Message, CopyIsDeep) {
    M_SeriesSched source, target;
    source.nCalcDate = "20261213";
    ASSERT_EQ(source.maTrmPeriod.SetSize(2), 2);
    source.maTrmPeriod[1].nEndDate = "20270101";
    ASSERT_EQ(target.maTrmPeriod.SetSize(5), 5);
    target.Copy(source);
    EXPECT_EQ(DumpText(target), DumpText(source));
    EXPECT_EQ(target.maTrmPeriod.GetSize(), 2);
    source.maTrmPeriod[1].nEndDate = "20280101";
    source.nCalcDate = "20200101";
    EXPECT_EQ(Text(target.maTrmPeriod[1].nEndDate.text), "20270101");
    EXPECT_EQ(Text(target.nCalcDate.text), "20261213");
    EXPECT_EQ(Text(target.Repr()), "M_SeriesSched(CMsg3565)");
}

TEST(Message, CopyIntoItselfKeepsEverything) {
    M_SeriesSched sched;
    ASSERT_EQ(sched.maTrmPeriod.SetSize(2), 2);
    sched.maTrmPeriod[0].nEndDate = "20270101";
    const std::string before = DumpText(sched);
    sched.Copy(sched);
    sched.maTrmPeriod.Copy(sched.maTrmPeriod);
    EXPECT_EQ(DumpText(sched), before);
}

// ---------------------------------------------------------------- written trees and reused objects

// The messages that ToMsg writes behave as any other: a client may add to
// them, assign to them, copy them and nest the whole tree in another message,
// and each is released once (checked under the sanitizers).
TEST(EngineToMsg, WrittenTreesServeAsAnyOther) {
    M_TermData data;
    ASSERT_EQ(data.maUnderTermOut.SetSize(2), 2);
    data.maUnderTermOut[1].dVolatility = 0.2;
    MsgPtr first(data.ToMsg()), second(data.ToMsg());
    ASSERT_TRUE(first && second);
    CMsgArray list;
    ASSERT_EQ(first->GetValue(1039, &list), 0);
    CMsg *element = list.GetAt(1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(element->SetValue(5000 + i, i), 0); // its cells grow
    CInt last;
    ASSERT_EQ(element->GetValue(5099, &last), 0);
    EXPECT_EQ(last.value, 99);
    CDbl volatility;
    ASSERT_EQ(element->GetValue(911, &volatility), 0);
    EXPECT_EQ(volatility.value, 0.2);

    *list.GetAt(0) = *element; // keeps its place in the tree
    EXPECT_EQ(list.GetAt(0)->GetParentMsg(), first.get());
    ASSERT_EQ(list.GetAt(0)->GetValue(5099, &last), 0);

    CMsg outer(1);
    ASSERT_EQ(outer.SetValue(5, first.release()), 0);
    ASSERT_EQ(outer.SetValue(6, second.release()), 0);
    CMsg copy(outer);
    EXPECT_EQ(CallzorInspector::CellCount(copy), 2);
    M_TermData loaded;
    CMsg *nested = nullptr;
    ASSERT_EQ(copy.GetValue(6, &nested), 0);
    ASSERT_EQ(loaded.Load(nested), 0);
    EXPECT_EQ(DumpText(loaded), DumpText(data));
}

// A list that cannot be read for want of memory fails the Load with its code
// and text; any other failure leaves the member's elements as they were.
TEST(EngineLoad, OutOfMemoryOnAListIsAFailure) {
    M_TermData source;
    ASSERT_EQ(source.maUnderTermOut.SetSize(2), 2);
    source.maUnderTermOut[1].dVolatility = 0.2;
    MsgPtr msg(source.ToMsg());
    ASSERT_TRUE(msg);
    for (int code : {int(CALLZOR_NO_MEMORY), -5, int(CALLZOR_WRONG_KIND)}) {
        SCOPED_TRACE(code);
        M_TermData target;
        ASSERT_EQ(target.maUnderTermOut.SetSize(3), 3);
        int r;
        {
            ScopedFailure failure(Call::GetValue, 1039, code, 1, 3466);
            r = target.Load(msg.get());
        }
        EXPECT_EQ(target.maUnderTermOut.GetSize(), 3);
        if (code == CALLZOR_NO_MEMORY) {
            EXPECT_EQ(r, code);
            EXPECT_EQ(LastError(target), "M_TermData:GET_SUB_ARR(M3466.T1039) fail");
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(LastError(target), "");
        }
    }
}

// A message whose list lies apart, out of tag order, is read the same.
TEST(EngineLoad, ReadsAListWhoseCellsLieApart) {
    CMsg msg(3466);
    for (double volatility : {0.1, 0.2, 0.3}) {
        auto *nested = new CMsg(2258);
        ASSERT_EQ(nested->SetValue(911, volatility), 0);
        ASSERT_EQ(msg.SetValue(1039, nested), 0);
        ASSERT_EQ(msg.SetValue(842, volatility * 10), 0);
    }
    M_TermData target;
    ASSERT_EQ(target.Load(&msg), 0);
    EXPECT_EQ(target.dInterestRate.value, 1.0);
    ASSERT_EQ(target.maUnderTermOut.GetSize(), 3);
    EXPECT_EQ(target.maUnderTermOut[2].dVolatility.value, 0.3);
}

// Loading into an array that already holds elements ends as loading into a
// new one: the same dump, and every element as new, down to the fields the
// message lacks, the last-error texts and the elements after a failure.
TEST(EngineLoad, ReusedElementsEndAsNewOnes) {
    struct Case {
        const char *name;
        std::vector<int> numbers; // of the nested messages
        int result;
    };
    for (const Case &c : {Case{"shorter list", {2258, 2258}, 0}, Case{"longer list", {2258, 2258, 2258, 2258, 2258}, 0},
                          Case{"wrong message in the middle", {2258, 3466, 2258}, -28}}) {
        SCOPED_TRACE(c.name);
        CMsg msg(3466);
        for (int number : c.numbers) {
            auto *nested = new CMsg(number);
            ASSERT_EQ(nested->SetValue(911, 0.5), 0); // only the volatility
            ASSERT_EQ(msg.SetValue(1039, nested), 0);
        }
        M_TermData fresh, reused;
        ASSERT_EQ(reused.maUnderTermOut.SetSize(3), 3);
        CMsg stranger(0);
        for (int i = 0; i < 3; ++i) {
            M_UnderTermOut &old = reused.maUnderTermOut[i];
            old.dInterestRate = 1.0;
            old.dVolatility = 2.0;
            old.dSpotFxRate = 3.0;
            ASSERT_LT(old.Load(&stranger), 0); // leaves a text
        }
        EXPECT_EQ(fresh.Load(&msg), c.result);
        EXPECT_EQ(reused.Load(&msg), c.result);
        EXPECT_EQ(DumpText(reused), DumpText(fresh));
        ASSERT_EQ(reused.maUnderTermOut.GetSize(), fresh.maUnderTermOut.GetSize());
        for (int i = 0; i < fresh.maUnderTermOut.GetSize(); ++i)
            EXPECT_EQ(LastError(reused.maUnderTermOut[i]), LastError(fresh.maUnderTermOut[i])) << i;
        EXPECT_EQ(LastError(reused), LastError(fresh));
    }
}

// The same for elements that hold members and lists of their own, whatever
// the element's message holds and wherever its load fails: a sub-message
// member is loaded as new too; a field that fails returns to its initial
// state with every field after it; a sub-message member or list that fails
// keeps its failure text and what it loaded before the failure; and the
// elements after a failing one are as new.
TEST(EngineLoad, ReusedElementsWithMembersEndAsNewOnes) {
    const int kHolderNumber = M_KindsHolder::ClassInfo.number;
    auto leaf = [](int count) {
        auto *m = new CMsg(kLeafNumber);
        m->SetValue(9101, count);
        return m;
    };
    struct Case {
        const char *name;
        std::function<void(CMsg &)> fill; // the M_AllKinds message of each element
        int failingListCode = 0;          // when not 0, reading a list of leaves fails with it
    };
    const Case cases[] = {
        {"only a count", [](CMsg &m) { m.SetValue(9001, 7); }},
        {"a leaf without its count",
         [](CMsg &m) {
             m.SetValue(9001, 7);
             m.SetValue(9008, new CMsg(kLeafNumber));
         }},
        {"a value of another kind",
         [](CMsg &m) {
             m.SetValue(9001, 7);
             m.SetValue(9002, "not a double");
         }},
        {"a leaf of another number",
         [&](CMsg &m) {
             m.SetValue(9001, 7);
             m.SetValue(9003, "EUR");
             m.SetValue(9008, new CMsg(kHolderNumber));
         }},
        {"a list element of another number",
         [&](CMsg &m) {
             m.SetValue(9001, 7);
             m.SetValue(9009, leaf(1));
             m.SetValue(9009, new CMsg(kHolderNumber));
         }},
        {"a list that cannot be read",
         [&](CMsg &m) {
             m.SetValue(9001, 7);
             m.SetValue(9009, leaf(1));
         },
         CALLZOR_NO_MEMORY},
    };
    CMsg stranger(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CMsg holder(1);
        for (int k = 0; k < 2; ++k) {
            auto *element = new CMsg(kHolderNumber);
            auto *kinds = new CMsg(kKindsNumber);
            c.fill(*kinds);
            element->SetValue(9020, kinds);
            holder.SetValue(1, element);
        }
        CMsgArray list;
        ASSERT_EQ(holder.GetValue(1, &list), 0);

        M_KindsHolder_Array fresh, reused(3);
        for (int k = 0; k < 3; ++k) { // other values, longer lists, and texts everywhere
            M_KindsHolder &old = reused[k];
            Fill(old, M_KindsHolder::ClassInfo, 0);
            for (CMsgBase *object : {static_cast<CMsgBase *>(&old), static_cast<CMsgBase *>(&old.mTestKinds),
                                     static_cast<CMsgBase *>(&old.mTestKinds.mTestLeaf),
                                     static_cast<CMsgBase *>(old.mTestKinds.maTestLeaves.GetAt(1))})
                ASSERT_LT(object->Load(&stranger), 0);
        }
        auto load = [&](M_KindsHolder_Array &array) {
            std::optional<ScopedFailure> failure;
            if (c.failingListCode) failure.emplace(Call::GetValue, 9009, c.failingListCode);
            return array.Load(&list);
        };
        EXPECT_EQ(load(reused), load(fresh));
        EXPECT_EQ(DumpText(reused), DumpText(fresh));
        ASSERT_EQ(reused.GetSize(), fresh.GetSize());
        for (int k = 0; k < fresh.GetSize(); ++k)
            EXPECT_EQ(FailureTexts(reused[k], M_KindsHolder::ClassInfo),
                      FailureTexts(fresh[k], M_KindsHolder::ClassInfo))
                << "element " << k;
    }
}

// The same for every class: a destination filled with other values, longer
// lists and element texts loads a message to the same result as a new one.
TEST(EngineLoad, ReusedDestinationMatchesNewForEveryClass) {
    CMsg stranger(0);
    for (const TypeEntry &type : kTypes) {
        SCOPED_TRACE(type.name);
        std::unique_ptr<CMsgBase> source(type.make()), fresh(type.make()), reused(type.make());
        Fill(*source, *type.info, 0);
        Fill(*reused, *type.info, 2);
        for (int i = 0; i < type.info->fieldCount; ++i) {
            const MsgField &f = type.info->fields[i];
            if (f.kind != FieldKind::MsgArray) continue;
            CMsgPtrArray &array = At<CMsgPtrArray>(*reused, f);
            ASSERT_GT(array.Grow(), 0);
            for (int k = 0; k < array.GetSize(); ++k) array.GetAt(k)->Load(&stranger);
        }
        MsgPtr msg(source->ToMsg());
        ASSERT_TRUE(msg);
        ASSERT_EQ(fresh->Load(msg.get()), 0);
        ASSERT_EQ(reused->Load(msg.get()), 0);
        EXPECT_EQ(DumpText(*reused), DumpText(*fresh));
        for (int i = 0; i < type.info->fieldCount; ++i) {
            const MsgField &f = type.info->fields[i];
            if (f.kind != FieldKind::MsgArray) continue;
            CMsgPtrArray &array = At<CMsgPtrArray>(*reused, f);
            for (int k = 0; k < array.GetSize(); ++k) EXPECT_EQ(LastError(*array.GetAt(k)), "") << type.info->labels[i];
        }
    }
}

// ---------------------------------------------------------------- arrays

TEST(Array, FreshArray) {
    M_SysReject_Array array;
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetAt(0), nullptr);
    EXPECT_EQ(array.ToMsg(0), nullptr);
    EXPECT_EQ(LastError(array), "");
    try {
        array[0];
        FAIL() << "no exception";
    } catch (const CException &e) {
        EXPECT_EQ(e.GetCode(), -27);
        EXPECT_STREQ(e.GetText(), "M_SysReject_Array::[] out of index (0 <= 0 < 0)");
    }
    ASSERT_EQ(array.Grow(), 1);
    EXPECT_THROW(array[-1], CException);
    try {
        array[1];
        FAIL() << "no exception";
    } catch (const CException &e) {
        EXPECT_EQ(e.GetCode(), -27);
        EXPECT_STREQ(e.GetText(), "M_SysReject_Array::[] out of index (0 <= 1 < 1)");
    }
    EXPECT_EQ(array.GetAt(-1), nullptr);
    EXPECT_EQ(LastError(array), "");
}

TEST(Array, SetSize) {
    M_SysReject_Array array;
    array.Grow();
    array[0].iSysCode = 4;
    EXPECT_EQ(array.SetSize(3), 3);
    ASSERT_EQ(array.GetSize(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(array[i].iSysCode.isSet); // all new
    EXPECT_EQ(array.SetSize(0), 0);
    EXPECT_EQ(array.GetSize(), 0);
    array.SetSize(2);
    EXPECT_EQ(array.SetSize(-2), -2);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(M_SysReject_Array(2).GetSize(), 2);
}

TEST(Array, GrowthRule) {
    M_SysReject_Array array;
    const std::pair<int, int> steps[] = {{1, 4}, {4, 4}, {5, 8}, {33, 36}, {40, 40}, {41, 45}, {46, 50}, {51, 56}};
    int count = 0;
    for (auto [n, capacity] : steps) {
        while (count < n) ASSERT_EQ(array.Grow(), ++count);
        EXPECT_EQ(CapacityOf(array), capacity) << "after " << n;
    }
    M_SysReject *first = array.GetAt(0);
    while (count < 9000) ASSERT_EQ(array.Grow(), ++count);
    EXPECT_EQ(array.GetAt(0), first); // growing moves pointers, never elements
    const int capacity = CapacityOf(array);
    while (count < capacity + 1) array.Grow(), ++count;
    EXPECT_EQ(CapacityOf(array), capacity + 1024);
    array.RemoveAll();
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.Grow(), 1);
    EXPECT_EQ(CapacityOf(array), 4);
}

TEST(Array, Load) {
    M_SysReject_Array array;
    array.SetSize(1);
    EXPECT_EQ(array.Load(nullptr), -12);
    EXPECT_EQ(array.GetSize(), 1);

    CMsg holder(1);
    holder.SetValue(1, SysRejectMsg(5, "first", 1).release());
    holder.SetValue(1, new CMsg(3540));
    CMsgArray list;
    ASSERT_EQ(holder.GetValue(1, &list), 0);
    EXPECT_EQ(array.Load(&list), -28);
    ASSERT_EQ(array.GetSize(), 2);
    EXPECT_EQ(array[0].iSysCode.value, 5);
    EXPECT_FALSE(array[1].iSysCode.isSet);
    EXPECT_EQ(LastError(array[1]), "invalid input message of service(3540,10)");
    EXPECT_EQ(LastError(array), "");

    CMsgArray empty;
    EXPECT_EQ(array.Load(&empty), 0);
    EXPECT_EQ(array.GetSize(), 0);
}

TEST(Array, CopyAndAssignmentShareNothing) {
    M_SysReject_Array source(3);
    for (int i = 0; i < 3; ++i) source[i].iSysCode = i + 1;
    M_SysReject_Array target(5);
    target.Copy(source);
    ASSERT_EQ(target.GetSize(), 3);
    EXPECT_EQ(DumpText(target), DumpText(source));

    M_SysReject_Array constructed(source);
    M_SysReject_Array assigned;
    assigned = source;
    source[0].iSysCode = 42;
    for (M_SysReject_Array *a : {&target, &constructed, &assigned}) {
        ASSERT_EQ(a->GetSize(), 3);
        EXPECT_EQ((*a)[0].iSysCode.value, 1);
        EXPECT_NE(a->GetAt(0), source.GetAt(0));
    }
    auto *heap = new M_SysReject_Array(source);
    delete heap; // destroying a copy leaves the source whole
    EXPECT_EQ(source[2].iSysCode.value, 3);

    const std::string before = DumpText(assigned);
    M_SysReject_Array &alias = assigned;
    assigned = alias;
    assigned.Copy(alias);
    EXPECT_EQ(DumpText(assigned), before);
}

TEST(Array, ToMsgOfAnElement) {
    M_SysReject_Array array(2);
    array[1].iSysCode = 9;
    MsgPtr msg(array.ToMsg(1));
    ASSERT_TRUE(msg);
    CInt code;
    ASSERT_EQ(msg->GetValue(6, &code), 0);
    EXPECT_EQ(code.value, 9);
    EXPECT_EQ(array.ToMsg(2), nullptr);
}

// A client's array class, derived from a generated one, that overrides the
// operations Load and Copy are made of; its elements count their Loads.
struct CountedReject : M_SysReject {
    explicit CountedReject(int *loads) : loads(loads) {}
    int Load(CMsg *msg) override {
        ++*loads;
        return M_SysReject::Load(msg);
    }
    int *loads;
};

struct ClientRejectArray : M_SysReject_Array {
    int refusal = 0;       // when not 0, SetSize fails with it
    int shown = -1;        // when not negative, GetSize shows this many elements
    bool reversed = false; // GetAt gives the elements from the last
    int setSizes = 0, removeAlls = 0, elementLoads = 0;

    void RemoveAll() override {
        ++removeAlls;
        M_SysReject_Array::RemoveAll();
    }
    int SetSize(int n) override {
        ++setSizes;
        if (refusal) return refusal;
        const int r = M_SysReject_Array::SetSize(n);
        for (int i = 0; i < m_nCount; ++i) {
            delete m_pTable[i];
            m_pTable[i] = new CountedReject(&elementLoads);
        }
        return r;
    }
    int GetSize() const override { return shown >= 0 ? shown : M_SysReject_Array::GetSize(); }
    M_SysReject *GetAt(int index) const override {
        return M_SysReject_Array::GetAt(reversed ? M_SysReject_Array::GetSize() - 1 - index : index);
    }
};

// A list of nested M_SysReject messages with these codes; a code of 0 gives
// a message of another number.
struct RejectList {
    explicit RejectList(const std::vector<int> &codes) {
        for (int code : codes) holder.SetValue(1, code ? SysRejectMsg(code, "", 0).release() : new CMsg(3540));
        holder.GetValue(1, &list);
    }
    CMsg holder{1};
    CMsgArray list;
};

// The codes of the elements that the array holds, whatever it shows.
std::vector<int> Codes(const M_SysReject_Array &array) {
    std::vector<int> codes;
    for (int i = 0; i < array.M_SysReject_Array::GetSize(); ++i)
        codes.push_back(array.M_SysReject_Array::GetAt(i)->iSysCode.value);
    return codes;
}

// A derived class's Load is its own SetSize, then each element's own Load:
// a refusing SetSize stops it with its code and no elements, a failing
// element stops it after that element.
TEST(DerivedArray, LoadCallsTheOverriddenOperations) {
    struct Case {
        const char *name;
        std::vector<int> codes; // of the list's messages
        int refusal;
        int result;
        std::vector<int> loaded;
        int elementLoads;
    };
    for (const Case &c :
         {Case{"three elements", {1, 2, 3}, 0, 0, {1, 2, 3}, 3}, Case{"SetSize refuses", {1, 2, 3}, -11, -11, {}, 0},
          Case{"the second fails", {1, 0, 3}, 0, -28, {1, 0, 0}, 2}, Case{"empty list", {}, 0, 0, {}, 0}}) {
        SCOPED_TRACE(c.name);
        RejectList messages(c.codes);
        ClientRejectArray array;
        array.refusal = c.refusal;
        EXPECT_EQ(array.Load(&messages.list), c.result);
        EXPECT_EQ(Codes(array), c.loaded);
        EXPECT_EQ(array.setSizes, 1);
        EXPECT_EQ(array.removeAlls, c.refusal ? 0 : 1); // SetSize empties the array through RemoveAll
        EXPECT_EQ(array.elementLoads, c.elementLoads);
    }
}

// Copy takes its size from the source's GetSize() and each element from the
// source's GetAt(), and makes its room with the target's own SetSize.
TEST(DerivedArray, CopyCallsTheOverriddenOperations) {
    ClientRejectArray source;
    RejectList messages({1, 2, 3});
    ASSERT_EQ(source.Load(&messages.list), 0);

    struct Case {
        const char *name;
        int shown;
        bool reversed;
        std::vector<int> copied;
    };
    for (const Case &c : {Case{"all three", -1, false, {1, 2, 3}}, Case{"two of three shown", 2, false, {1, 2}},
                          Case{"shown from the last", -1, true, {3, 2, 1}}}) {
        SCOPED_TRACE(c.name);
        source.shown = c.shown;
        source.reversed = c.reversed;
        M_SysReject_Array plain(5);
        plain.Copy(source);
        EXPECT_EQ(Codes(plain), c.copied);
        ClientRejectArray derived;
        derived.Copy(source);
        EXPECT_EQ(Codes(derived), c.copied);
        EXPECT_EQ(derived.setSizes, 1);
    }

    source.shown = -1;
    source.reversed = false;
    ClientRejectArray refusing;
    ASSERT_EQ(refusing.Load(&messages.list), 0);
    refusing.refusal = -11;
    M_SysReject_Array plain(2);
    refusing.Copy(plain);
    EXPECT_EQ(Codes(refusing), (std::vector<int>{1, 2, 3})); // the refused SetSize left it as it was
    EXPECT_EQ(refusing.setSizes, 2);
}

} // namespace
