// What the product families' requests do beyond their field tables: classes
// with one field list are distinct types, the Disp requests hold a single
// underlying specification where the others hold a list, the combination
// request holds lists of legs and monitoring records, and a request never
// loads a reply of another type.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "eqoption/M_EqCmb.h"
#include "eqoption/M_EqDisp.h"
#include "eqoption/M_EqStd.h"
#include "field_values.h"
#include "market/M_UnderSpecB.h"
#include "market/M_ValOut.h"

namespace {

// Classes with identical field lists (labels, kinds, tags, member classes):
// equity and FX twins, shared shells, records of one shape.
std::vector<std::vector<const TypeEntry *>> TwinGroups() {
    std::map<std::vector<std::tuple<int, int, const MsgClassInfo *>>, std::vector<const TypeEntry *>> groups;
    for (const TypeEntry &type : kTypes) {
        std::vector<std::tuple<int, int, const MsgClassInfo *>> shape;
        for (int i = 0; i < type.info->fieldCount; ++i) {
            const MsgField &f = type.info->fields[i];
            shape.emplace_back(f.tag, static_cast<int>(f.kind), f.member);
        }
        if (!shape.empty()) groups[shape].push_back(&type);
    }
    std::vector<std::vector<const TypeEntry *>> twins;
    for (auto &[shape, members] : groups)
        if (members.size() > 1) twins.push_back(members);
    return twins;
}

TEST(TwinGroups, EveryGroupRefusesEachOthersMessages) {
    const auto groups = TwinGroups();
    EXPECT_FALSE(groups.empty());
    for (const auto &group : groups) {
        for (const TypeEntry *from : group) {
            std::unique_ptr<CMsgBase> source(from->make());
            Fill(*source, *from->info, 0);
            MsgPtr msg(source->ToMsg());
            ASSERT_TRUE(msg);
            for (const TypeEntry *into : group) {
                if (into == from) continue;
                std::unique_ptr<CMsgBase> target(into->make());
                const std::string before = DumpText(*target);
                EXPECT_EQ(target->Load(msg.get()), -28) << from->name << " into " << into->name;
                EXPECT_EQ(DumpText(*target), before);
            }
        }
    }
}

TEST(Disp, SingleUnderlyingSpecificationReadsTheFirstOfAList) {
    static_assert(std::is_same_v<decltype(M_EqDisp::mUnderSpecB), M_UnderSpecB>);
    static_assert(std::is_same_v<decltype(M_EqStd::maUnderSpecB), M_UnderSpecB_Array>);
    CMsg msg(4414);
    for (double price : {100.0, 200.0}) {
        auto *spec = new CMsg(3396);
        spec->SetValue(137, price);
        msg.SetValue(4533, spec);
    }
    M_EqDisp disp;
    ASSERT_EQ(disp.Load(&msg), 0);
    EXPECT_EQ(disp.mUnderSpecB.dBasePrice.value, 100.0);
    MsgPtr back(disp.ToMsg());
    CMsgArray specs;
    ASSERT_EQ(back->GetValue(4533, &specs), 0);
    EXPECT_EQ(specs.GetSize(), 1); // one specification, always written
}

TEST(CombinationRequest, LegsAndMonitoringRecords) {
    M_EqCmb request;
    ASSERT_EQ(request.maOptCmb.SetSize(2), 2);
    request.maOptCmb[1].dWeight = -1.0;
    request.maOptCmb[1].mOptU.mOptBarr.dStrike = 95.0;
    ASSERT_EQ(request.maMonDataCmb.SetSize(1), 1);
    MsgPtr msg(request.ToMsg());
    ASSERT_TRUE(msg);
    const std::vector<Cell> cells = Cells(*msg);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.front().tag, 1076); // monitoring records first, legs last
    EXPECT_EQ(cells.back().tag, 4938);

    M_EqCmb loaded;
    ASSERT_EQ(loaded.maOptCmb.SetSize(5), 5);
    ASSERT_EQ(loaded.Load(msg.get()), 0);
    ASSERT_EQ(loaded.maOptCmb.GetSize(), 2);
    EXPECT_EQ(loaded.maOptCmb[1].mOptU.mOptBarr.dStrike.value, 95.0);
    EXPECT_EQ(DumpText(loaded), DumpText(request));

    // A second leg of another type stops the load with the leg's code.
    CMsg bad(4316);
    bad.SetValue(4938, new CMsg(4314));
    bad.SetValue(4938, new CMsg(4315));
    EXPECT_EQ(loaded.Load(&bad), -28);
    EXPECT_EQ(LastError(loaded), "M_EqCmb:GET_SUB_ARR(M4316.T4938) fail");
    EXPECT_EQ(loaded.maOptCmb.GetSize(), 2);
    EXPECT_EQ(LastError(loaded.maOptCmb[1]), "invalid input message of service(4315,4314)");
}

TEST(Requests, NeverLoadAReplyOfAnotherType) {
    M_ValOut valuation;
    MsgPtr reply(valuation.ToMsg());
    M_EqStd request;
    EXPECT_EQ(request.Load(reply.get()), -28);
    EXPECT_EQ(LastError(request), "invalid input message of service(3470,3540)");
}

} // namespace
