// The rules by which the families derive classes from one another, checked
// against the dictionary's explicit classes, and the shapes particular to
// some families.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bond/M_FiCdCp.h"
#include "bond/M_FiCpnSchedule.h"
#include "bond/M_FiFixed.h"
#include "eqswap/M_EqSwapNetOut.h"
#include "eqswap/M_EqSwapSeriesValOut.h"
#include "eqswap/M_EqSwapStarAutoPlain.h"
#include "field_values.h"
#include "irfeature/M_IrCombiCR.h"
#include "irfeature/M_IrRatchetCombiMonU.h"
#include "irleg/M_IrFixed.h"
#include "irleg/M_IrFloaterMon.h"
#include "irleg/M_IrNoteVanilla.h"
#include "irleg/M_IrVanilla.h"
#include "irleg/M_IrVanillaMon.h"
#include "irmodel/M_IrEffSensTreeParam.h"
#include "irmodel/M_IrParam.h"
#include "irnote/M_IrNoteVanillaHwTree.h"
#include "star/M_StarAutoPlain.h"
#include "star/M_StarAutoPlainCpnCancel.h"
#include "starblock/M_StarAutoDblBarrCpnPayoff.h"

namespace {

const std::map<std::string, const TypeEntry *> &ByName() {
    static const std::map<std::string, const TypeEntry *> byName = [] {
        std::map<std::string, const TypeEntry *> m;
        for (const TypeEntry &t : kTypes) m[t.name] = &t;
        return m;
    }();
    return byName;
}

struct Row {
    std::string label;
    int tag;
    FieldKind kind;
    int member; // the member class's number
    bool operator==(const Row &) const = default;
};

// {"mIrVanilla", tag 4698, FieldKind::Msg, member 3658}
void PrintTo(const Row &row, std::ostream *out) {
    *out << "{\"" << row.label << "\", tag " << row.tag << ", ";
    PrintTo(row.kind, out);
    *out << ", member " << row.member << "}";
}

std::vector<Row> Rows(const MsgClassInfo &info) {
    std::vector<Row> rows;
    for (int i = 0; i < info.fieldCount; ++i) {
        const std::string label = info.labels[i];
        const MsgClassInfo *member = info.fields[i].member;
        rows.push_back({label, info.fields[i].tag, info.fields[i].kind, member ? member->number : 0});
    }
    return rows;
}

// An equity swap holds the plain vanilla note as its interest leg and one
// whole equity request under a tag that its own number gives: 662 higher for
// the Star swaps, 622 for the periodic Star swaps, 627 for the Disp and Star
// coupon swaps.
TEST(FamilyRules, EquitySwapLegs) {
    int swaps = 0;
    for (const TypeEntry &type : kTypes) {
        const int n = type.number;
        const int offset = n >= 4113 && n <= 4149   ? 662
                           : n >= 4317 && n <= 4322 ? 622
                           : n >= 4418 && n <= 4422 ? 627
                                                    : 0;
        if (std::string(type.name).rfind("M_EqSwap", 0) != 0 || offset == 0) continue;
        const std::vector<Row> rows = Rows(*type.info);
        ASSERT_EQ(rows.size(), 2u) << type.name;
        EXPECT_EQ(rows[0], (Row{"mIrNoteVanilla", 4772, FieldKind::Msg, M_IrNoteVanilla::ClassInfo.number}));
        EXPECT_EQ(rows[1].tag, n + offset) << type.name;
        // The label names the wrapped request: "m" and the class name without "M_".
        const TypeEntry *wrapped = nullptr;
        for (const TypeEntry &t : kTypes)
            if (t.number == rows[1].member) wrapped = &t;
        ASSERT_TRUE(wrapped);
        EXPECT_EQ(rows[1].label, "m" + std::string(wrapped->name).substr(2)) << type.name;
        ++swaps;
    }
    EXPECT_EQ(swaps, 48);
    // The swap results stand apart from the requests' numbering.
    EXPECT_EQ(M_EqSwapNetOut::ClassInfo.number, 1300);
    M_EqSwapNetOut result;
    MsgPtr msg(result.ToMsg());
    M_EqSwapSeriesValOut other;
    EXPECT_EQ(other.Load(msg.get()), -28);
    EXPECT_EQ(result.Load(msg.get()), 0);
}

// The basis swaps hold two plain vanilla legs.
TEST(FamilyRules, BasisSwapLegs) {
    for (const char *name : {"M_IrSwapBasis", "M_IrSwapBasisHwTree", "M_IrSwapBasisHwMc", "M_IrSwapBasisBdt"}) {
        ASSERT_TRUE(ByName().count(name)) << name;
        const std::vector<Row> rows = Rows(*ByName().at(name)->info);
        EXPECT_THAT(rows, ::testing::Contains(Row{"mIrVanilla", 4698, FieldKind::Msg, 3658})) << name;
        EXPECT_THAT(rows, ::testing::Contains(Row{"mIrVanilla2", 4699, FieldKind::Msg, 3658})) << name;
    }
}

// A Star request holds its payoff under a tag computed from the payoff's own
// number: 1063 higher for the note requests, 629 higher for the periodic ones.
TEST(FamilyRules, StarPayoffTags) {
    for (const TypeEntry &type : kTypes) {
        if (std::string(type.name).rfind("M_Star", 0) != 0 || type.number < 3503 ||
            (type.number > 3539 && (type.number < 4308 || type.number > 4313)))
            continue;
        const int offset = type.number >= 4308 ? 629 : 1063;
        int payoffs = 0;
        for (const Row &row : Rows(*type.info)) {
            if (row.label.size() < 6 || row.label.compare(row.label.size() - 6, 6, "Payoff") != 0) continue;
            EXPECT_EQ(row.tag, row.member + offset) << type.name << " " << row.label;
            ++payoffs;
        }
        EXPECT_EQ(payoffs, 1) << type.name;
    }
}

// An equity swap wraps a whole Star request, which holds deep payoff and
// monitoring records: all of it survives the round trip.
TEST(EquitySwap, WholeStarRequestRoundTrips) {
    M_EqSwapStarAutoPlain swap;
    Fill(swap, M_EqSwapStarAutoPlain::ClassInfo, 0);
    MsgPtr msg(swap.ToMsg());
    ASSERT_TRUE(msg);
    M_EqSwapStarAutoPlain loaded;
    ASSERT_EQ(loaded.Load(msg.get()), 0);
    EXPECT_EQ(DumpText(loaded), DumpText(swap));
    CMsg *star = nullptr;
    ASSERT_EQ(msg->GetValue(4775, &star), 0);
    EXPECT_EQ(star->GetSelfNum(), M_StarAutoPlain::ClassInfo.number);
}

// Where one tag holds a single sub-message in one class and a list in
// another, the single member reads the first nested message under the tag and
// the list reads them all.
TEST(SingleAndListForms, OneTagTwoShapes) {
    CMsg single(4178), list(M_FiFixed::ClassInfo.number);
    for (CMsg *msg : {&single, &list})
        for (const char *type : {"20270101", "20280101"}) {
            auto *schedule = new CMsg(M_FiCpnSchedule::ClassInfo.number);
            schedule->SetValue(868, CDate(type));
            msg->SetValue(4818, schedule);
        }
    M_FiCdCp cdcp;
    ASSERT_EQ(cdcp.Load(&single), 0);
    M_FiFixed fixed;
    ASSERT_EQ(fixed.Load(&list), 0);
    EXPECT_EQ(fixed.maFiCpnSchedule.GetSize(), 2);
    EXPECT_EQ(DumpText(cdcp.mFiCpnSchedule), DumpText(fixed.maFiCpnSchedule[0]));
}

// The ratchet monitoring list holds the vanilla leg's monitoring records.
TEST(LegShapes, MonitoringListOfAnotherLegsClass) {
    static_assert(std::is_same_v<decltype(M_IrRatchetCombiMonU::maIrRatchetMon), M_IrVanillaMon_Array>);
    CMsg msg(M_IrRatchetCombiMonU::ClassInfo.number);
    msg.SetValue(5149, new CMsg(M_IrVanillaMon::ClassInfo.number));
    M_IrRatchetCombiMonU leg;
    EXPECT_EQ(leg.Load(&msg), 0);
    CMsg wrong(M_IrRatchetCombiMonU::ClassInfo.number);
    wrong.SetValue(5149, new CMsg(M_IrFloaterMon::ClassInfo.number));
    EXPECT_EQ(leg.Load(&wrong), -28);
}

// The fixed leg carries only part of the leg envelope, and the combination
// leg's lists stand after its payment-time string, as their tags order them.
TEST(LegShapes, PartialEnvelopeAndListsAfterAString) {
    M_IrFixed fixed;
    MsgPtr msg(fixed.ToMsg());
    EXPECT_EQ(Cells(*msg),
              (std::vector<Cell>{
                  {772, CMsgValue::kStr, true}, {4647, CMsgValue::kMsg, true}, {4709, CMsgValue::kStr, true}}));
    M_IrCombiCR combi;
    ASSERT_EQ(combi.maIrCombiCRCpnU.SetSize(1), 1);
    MsgPtr combiMsg(combi.ToMsg());
    const std::vector<Cell> cells = Cells(*combiMsg);
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[cells.size() - 2].tag, 4709);
    EXPECT_EQ(cells.back().tag, 5168);
}

// A grid note whose member holds a nested message of the wrong type stops at
// that member: the members before it are read, those after it are not.
TEST(NoteGrid, WrongMemberStopsTheWalk) {
    M_IrNoteVanillaHwTree note;
    note.mIrVanilla.sDayCntConv = "KEPT";
    CMsg msg(M_IrNoteVanillaHwTree::ClassInfo.number);
    msg.SetValue(4600, new CMsg(M_IrEffSensTreeParam::ClassInfo.number));
    msg.SetValue(4661, new CMsg(M_IrParam::ClassInfo.number)); // a curve-only parameter set, not the tree's
    auto *leg = new CMsg(M_IrVanilla::ClassInfo.number);
    leg->SetValue(200, "NEW");
    msg.SetValue(4698, leg);
    EXPECT_EQ(note.Load(&msg), -28);
    EXPECT_EQ(LastError(note),
              "M_IrNoteVanillaHwTree:GET_SUB_ONE(M" + std::to_string(note.ClassInfo.number) + ".T4661) fail");
    EXPECT_EQ(Text(note.mIrVanilla.sDayCntConv), "KEPT");
}

// Labels longer than the dump's label column overrun it, unpadded.
TEST(DumpColumns, LongLabelsOfRealClasses) {
    M_StarAutoPlainCpnCancel request;
    EXPECT_THAT(DumpText(request), ::testing::HasSubstr("\nmStarAutoPlainCpnCancelPayoff :\n"));
    M_IrCombiCR combi;
    EXPECT_THAT(DumpText(combi), ::testing::HasSubstr(DumpLine("maIrCombiCRCpnU") + "\n"));
}

// A coupon list whose tag is below the main payoff block's is written first.
TEST(StarPayoffs, CouponListBeforeTheMainBlock) {
    M_StarAutoDblBarrCpnPayoff payoff;
    ASSERT_EQ(payoff.maStarCpnPayoffU.SetSize(1), 1);
    MsgPtr msg(payoff.ToMsg());
    const std::vector<Cell> cells = Cells(*msg);
    ASSERT_GE(cells.size(), 2u);
    EXPECT_EQ(cells[cells.size() - 2].tag, 4520);
    EXPECT_EQ(cells.back().tag, 4525);
}

} // namespace
