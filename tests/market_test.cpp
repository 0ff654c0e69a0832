// What the market family's records do beyond their field tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "market/market.h"
#include "test_support.h"

namespace {

// The label is exactly as long as the dump's label column, so it fills that column with no
// padding; the value is dumped in exponent form with fifteen fractional digits.
TEST(Market, CapitalPaymentRatioFillsTheLabelColumn) {
    M_InstInfo inst;
    inst.dCapitalPaymentRatio = 0.25;
    const std::string label = "dCapitalPaymentRatio";
    ASSERT_EQ(label.size(), static_cast<std::size_t>(MsgEngine::kDumpLabelColumns))
        << "the label no longer sits at the label column's boundary";
    EXPECT_THAT(DumpText(inst), ::testing::HasSubstr("\n" + label + " : [2.500000000000000e-01]\n"));
}

TEST(Market, SeriesScheduleTerms) {
    M_SeriesSched sched;
    CMsg msg(3565);
    for (const char *end : {"20270315", "20270615"}) {
        auto *period = new CMsg(3404);
        period->SetValue(205, CDate(end));
        msg.SetValue(4569, period);
    }
    // Each CMsg(3404) set under tag 4569 becomes one element of maTrmPeriod, in the order the
    // messages were set.
    ASSERT_EQ(sched.Load(&msg), 0);
    ASSERT_EQ(sched.maTrmPeriod.GetSize(), 2);
    EXPECT_EQ(Text(sched.maTrmPeriod[1].nEndDate.text), "20270615");

    CMsg withoutTerms(3565);
    withoutTerms.SetValue(558, CDate("20261213"));
    // A message without tag 4569 leaves maTrmPeriod at its earlier two elements, while the date
    // under tag 558 still loads.
    ASSERT_EQ(sched.Load(&withoutTerms), 0);
    EXPECT_EQ(sched.maTrmPeriod.GetSize(), 2);
    EXPECT_EQ(Text(sched.nCalcDate.text), "20261213");
}

TEST(Market, FreshRejectionTravelsWithFlagsCleared) {
    M_SysReject reject;
    MsgPtr msg(reject.ToMsg());
    ASSERT_TRUE(msg);
    EXPECT_EQ(Cells(*msg), (std::vector<Cell>{
                               {6, CMsgValue::kInt, false}, {7, CMsgValue::kStr, true}, {8, CMsgValue::kInt, false}}));
}

TEST(Market, RateCurveHolderOfAFreshObject) {
    M_RateCrvB holder;
    MsgPtr msg(holder.ToMsg());
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->GetSelfNum(), 3474);
    // Even a fresh holder writes its curve as a sub-message 3691 under tag 4602.
    CMsg *curve = nullptr;
    ASSERT_EQ(msg->GetValue(4602, &curve), 0);
    EXPECT_EQ(curve->GetSelfNum(), 3691);
    EXPECT_EQ(
        Cells(*curve),
        (std::vector<Cell>{{170, CMsgValue::kStr, true}, {599, CMsgValue::kInt, false}, {776, CMsgValue::kStr, true}}));
}

TEST(Market, CurvePointWithATimePointOfAnotherType) {
    M_RateCurveTenor tenor;
    CMsg msg(3692);
    msg.SetValue(695, new CMsg(2144));
    // A sub-message numbered 2144 where 2143 is expected fails with -28; the member keeps the
    // service mismatch and the outer record keeps the failed message and tag.
    EXPECT_EQ(tenor.Load(&msg), -28);
    EXPECT_EQ(LastError(tenor.mTivMatur), "invalid input message of service(2144,2143)");
    EXPECT_EQ(LastError(tenor), "M_RateCurveTenor:GET_SUB_ONE(M3692.T695) fail");
}

TEST(Market, CurveListsLoadByTheirOwnTags) {
    M_ZorRateCurveB curve;
    ASSERT_EQ(curve.maFwdCrvTenor.SetSize(1), 1);
    ASSERT_EQ(curve.maRateCrvTenor2.SetSize(3), 3);
    CMsg msg(3691);
    msg.SetValue(4711, new CMsg(3692));
    msg.SetValue(4711, new CMsg(3692));
    // Only the list loaded from tag 4711 takes the two elements; the lists absent from the message
    // keep their earlier sizes of 1 and 3.
    ASSERT_EQ(curve.Load(&msg), 0);
    EXPECT_EQ(curve.maRateCrvTenor.GetSize(), 2);
    EXPECT_EQ(curve.maFwdCrvTenor.GetSize(), 1);
    EXPECT_EQ(curve.maRateCrvTenor2.GetSize(), 3);
}

} // namespace
