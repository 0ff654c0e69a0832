// The market and option records whose shapes do more than the sweep over
// every class shows: twins of one field list, one tag at two levels, many
// sub-messages in one record, failures deep in nested records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "market/market.h"
#include "option/option.h"
#include "test_support.h"

namespace {

using callzor_testing::Call;
using callzor_testing::ScopedFailure;

// Classes with the same labels and tags are distinct types: each refuses the
// other's message although every tag is known to it.
template <class A, class B>
void ExpectRefusedBothWays() {
    // Both objects are default-built, so each message holds only its class's own number; loading
    // A's message into B returns -28, and the text names the message's number first and the
    // loader's own second.
    A a;
    B b;
    MsgPtr fromA(a.ToMsg()), fromB(b.ToMsg());
    ASSERT_TRUE(fromA && fromB);
    const int numberA = fromA->GetSelfNum(), numberB = fromB->GetSelfNum();
    EXPECT_EQ(b.Load(fromA.get()), -28);
    EXPECT_EQ(LastError(b),
              "invalid input message of service(" + std::to_string(numberA) + "," + std::to_string(numberB) + ")");
    EXPECT_EQ(a.Load(fromB.get()), -28);
    EXPECT_EQ(LastError(a),
              "invalid input message of service(" + std::to_string(numberB) + "," + std::to_string(numberA) + ")");
}

// Each pair is tried in both directions, so a refusal that held one way only would fail here.
TEST(BuildingBlockTwins, RefuseEachOthersMessages) {
    ExpectRefusedBothWays<M_FxPointCurveTenor, M_ZorFxPointElmt>();
    ExpectRefusedBothWays<M_ZorVolElmt, M_ZorCapVolElmt>();
    ExpectRefusedBothWays<M_TivValue, M_TivValue2>();
    ExpectRefusedBothWays<M_GreeksVal, M_Greeks>();
    ExpectRefusedBothWays<M_TermVal, M_FxTermVal>();
    ExpectRefusedBothWays<M_SglBarr, M_DblBarr>();
    ExpectRefusedBothWays<M_BarrElmt, M_RebateElmt>();
    ExpectRefusedBothWays<M_OptRbw, M_OptRbwB>();
    ExpectRefusedBothWays<M_OptFwd, M_OptFwdBarr>();
    ExpectRefusedBothWays<M_OptBarr, M_OptDblBarr>();
    ExpectRefusedBothWays<M_RatchetStrike, M_AccrGearing>();
    ExpectRefusedBothWays<M_MonLbk, M_MonTgt>();
}

// Tag 642 holds the correlation list of the underlying data and, one level
// down, the quanto record's single correlation.
TEST(UnderlyingData, OneTagAtTwoLevels) {
    M_UnderData data;
    // Two values go in the outer list and one in the nested quanto record; reading tag 642 from
    // the outer message yields 2, which shows that GetValue collects only the message's own cells,
    // not those of a nested message under the same tag.
    data.daCorrCoeff.Add(0.1);
    data.daCorrCoeff.Add(0.2);
    data.mQuantoB.dCorrCoeff = 0.7;
    MsgPtr msg(data.ToMsg());
    ASSERT_TRUE(msg);
    CDblArray outer;
    ASSERT_EQ(msg->GetValue(642, &outer), 0);
    EXPECT_EQ(outer.GetSize(), 2);
    M_UnderData back;
    ASSERT_EQ(back.Load(msg.get()), 0);
    EXPECT_EQ(back.daCorrCoeff.GetSize(), 2);
    EXPECT_EQ(back.mQuantoB.dCorrCoeff.value, 0.7);
}

TEST(RateCurveSet, ListsInOrderAndAbsentListKept) {
    M_RateCrvC set;
    // SetSize returns the new size, so two rate curves are written under 4602 and one FX point
    // curve under 5105, in that order.
    ASSERT_EQ(set.maZorRateCrvB.SetSize(2), 2);
    ASSERT_EQ(set.maFxPointCrv.SetSize(1), 1);
    MsgPtr msg(set.ToMsg());
    ASSERT_TRUE(msg);
    EXPECT_EQ(Cells(*msg),
              (std::vector<Cell>{
                  {4602, CMsgValue::kMsg, true}, {4602, CMsgValue::kMsg, true}, {5105, CMsgValue::kMsg, true}}));
    // A default set writes no cells at all, so absent lists leave the message empty.
    MsgPtr fresh(M_RateCrvC().ToMsg());
    EXPECT_TRUE(fresh->IsEmpty());

    // With three 4602 cells and no 5105, Load resizes the rate list to 3 and leaves the FX point
    // list at the 1 element it already had.
    CMsg three(4477);
    for (int i = 0; i < 3; ++i) three.SetValue(4602, new CMsg(3691));
    ASSERT_EQ(set.Load(&three), 0);
    EXPECT_EQ(set.maZorRateCrvB.GetSize(), 3);
    EXPECT_EQ(set.maFxPointCrv.GetSize(), 1);
}

TEST(Greeks, FailingRhoElementStopsAfterTheDoubles) {
    M_Greeks greeks;
    // The preset 1.0 is overwritten by the 2.0 under tag 615, which shows that the doubles are
    // read before the rho list fails.
    greeks.dTheta = 1.0;
    CMsg msg(2161);
    msg.SetValue(615, 2.0);
    msg.SetValue(2668, new CMsg(2143)); // not a rho value
    EXPECT_EQ(greeks.Load(&msg), -28);
    EXPECT_EQ(greeks.dTheta.value, 2.0);
    EXPECT_EQ(LastError(greeks), "M_Greeks:GET_SUB_ARR(M2161.T2668) fail");
}

// The primary total is 3464 and the second total is 3463; mFxSecTotal refuses it with the text
// (3463,3464), so it expects the primary's number.
TEST(FxSeriesReply, WrongSecondTotal) {
    M_FxSeriesValOut reply;
    ASSERT_EQ(reply.maTermData.SetSize(2), 2);
    CMsg msg(3472);
    auto *primary = new CMsg(3464);
    primary->SetValue(845, 1.5);
    msg.SetValue(4512, primary);
    msg.SetValue(4513, new CMsg(3463));
    EXPECT_EQ(reply.Load(&msg), -28);
    EXPECT_EQ(LastError(reply), "M_FxSeriesValOut:GET_SUB_ONE(M3472.T4513) fail");
    EXPECT_EQ(LastError(reply.mFxSecTotal), "invalid input message of service(3463,3464)");
    EXPECT_EQ(reply.maTermData.GetSize(), 2);
}

TEST(AnyKindOption, WritesThirteenOptionsInTagOrder) {
    M_OptU option;
    // Only one nested strike is set, yet ToMsg writes all thirteen options, each as a set nested
    // message in ascending tag order.
    option.mOptBin.mOptStd.dStrike = 100.0;
    MsgPtr msg(option.ToMsg());
    ASSERT_TRUE(msg);
    std::vector<Cell> expected;
    for (int tag : {4479, 4485, 4486, 4487, 4491, 4492, 4493, 4494, 4495, 4496, 4497, 4498, 4567})
        expected.push_back({tag, CMsgValue::kMsg, true});
    EXPECT_EQ(Cells(*msg), expected);

    M_OptU loaded;
    // The preset strike of 7.0 shows that options absent from the message are left alone; only the
    // American option under 4485 is read.
    loaded.mOptStd.dStrike = 7.0;
    CMsg onlyAmerican(4315);
    auto *american = new CMsg(3436);
    american->SetValue(4480, "C");
    onlyAmerican.SetValue(4485, american);
    ASSERT_EQ(loaded.Load(&onlyAmerican), 0);
    EXPECT_EQ(Text(loaded.mOptAmr.sOptType), "C");
    EXPECT_EQ(loaded.mOptStd.dStrike.value, 7.0);
}

TEST(LadderBarrier, RungPricesThatCannotBeRead) {
    M_OptLadderBarr ladder;
    ladder.sLadderBarrType = "UP";
    CMsg msg(3444);
    msg.SetValue(928, 95.0);
    msg.SetValue(941, 1.0);
    msg.SetValue(4433, "DOWN");
    // The injected failure makes the read of tag 941 return -8 once; Load passes that code up
    // after reading the strike under 928, and it never reaches 4433, so the type stays "UP".
    ScopedFailure failure(Call::GetValue, 941, -8);
    EXPECT_EQ(ladder.Load(&msg), -8);
    EXPECT_EQ(LastError(ladder), "M_OptLadderBarr:GET_VAL_ONE(M3444.T941) fail");
    EXPECT_EQ(ladder.dStrike.value, 95.0);
    EXPECT_EQ(Text(ladder.sLadderBarrType), "UP");
}

// Counts set to zero are still set: ToMsg writes three int cells flagged as set, and the dump
// shows [0] rather than the unset text.
TEST(Accumulation, ZeroCountsAreSetValues) {
    M_AccumData counts;
    counts.iMonTotalCnt = 0;
    counts.iMonCnt = 0;
    counts.iMonCondInCnt = 0;
    MsgPtr msg(counts.ToMsg());
    EXPECT_EQ(
        Cells(*msg),
        (std::vector<Cell>{{919, CMsgValue::kInt, true}, {920, CMsgValue::kInt, true}, {921, CMsgValue::kInt, true}}));
    EXPECT_THAT(DumpText(counts), ::testing::HasSubstr(DumpLine("iMonCondInCnt", "[0]")));
}

TEST(CombinationLeg, EmptyListBeforeTheNestedOption) {
    M_OptCmb combination;
    // A default combination dumps its empty list, then the unset payoff type, then the nested
    // option with its message number 4315.
    const std::string dump = DumpText(combination);
    EXPECT_THAT(dump, ::testing::HasSubstr(DumpLine("maUnderSpecB") + DumpLine("sOptPayoffType", "[(unset)]") +
                                           DumpLine("mOptU") + DumpLine("<msgnum>", "4315") + "\n"));
}

} // namespace
