// The Dump text, to the character.
#include <gtest/gtest.h>

#include "kinds/kinds.h"
#include "market/market.h"
#include "test_support.h"

namespace {

const char kRejectLines[] =
    "\n            <msgnum> : 10"
    "\n           <msgname> : M_SysReject"
    "\n            iSysCode : [5]"
    "\n      sSysReasonText : [bad input]"
    "\n        iSysRefMsgNo : [3540]"
    "\n--------------------------------------";

void FillReject(M_SysReject &reject) {
    reject.iSysCode = 5;
    reject.sSysReasonText = "bad input";
    reject.iSysRefMsgNo = 3540;
}

TEST(Dump, RejectionMessage) {
    M_SysReject reject;
    FillReject(reject);
    EXPECT_EQ(DumpText(reject), kRejectLines);
}

TEST(Dump, ArrayOfTwoRejections) {
    M_SysReject_Array array(2);
    FillReject(array[0]);
    FillReject(array[1]);
    EXPECT_EQ(DumpText(array), std::string("\nM_SysReject_Array [0]") + kRejectLines + "\nM_SysReject_Array [1]" +
                                   kRejectLines);
    EXPECT_EQ(DumpText(M_SysReject_Array()), "");
}

// One record holding every kind, some set and some not.
TEST(Dump, EveryKind) {
    M_AllKinds kinds;
    kinds.iTestCount = 7;
    kinds.dTestRate = 0.5;
    kinds.sTestCode = "EUR";
    kinds.nTestDate = "20261213";
    kinds.bTestFlagYN = false;
    kinds.iaTestCounts.Add(1);
    kinds.iaTestCounts.Add(2);
    kinds.mTestLeaf.iLeafCount = 3;
    kinds.maTestLeaves.Grow();
    kinds.dExactlyTwentyChars1 = 1.0;
    const std::string leaf = std::to_string(M_KindsLeaf::ClassInfo.number);
    const std::string expected = "\n            <msgnum> : " + std::to_string(M_AllKinds::ClassInfo.number) +
                            "\n           <msgname> : M_AllKinds"
                            "\n          iTestCount : [7]"
                            "\n           dTestRate : [5.000000000000000e-01]"
                            "\n           sTestCode : [EUR]"
                            "\n           nTestDate : [20261213]"
                            "\n         bTestFlagYN : [N]"
                            "\n        iaTestCounts : [1, 2]"
                            "\n         daTestRates : []"
                            "\n           mTestLeaf :"
                            "\n            <msgnum> : " + leaf +
                            "\n           <msgname> : M_KindsLeaf"
                            "\n          iLeafCount : [3]"
                            "\n--------------------------------------"
                            "\n        maTestLeaves :"
                            "\nM_KindsLeaf_Array [0]"
                            "\n            <msgnum> : " + leaf +
                            "\n           <msgname> : M_KindsLeaf"
                            "\n          iLeafCount : [(unset)]"
                            "\n--------------------------------------"
                            "\n        maTestPeriod :"
                            "\ndExactlyTwentyChars1 : [1.000000000000000e+00]"
                            "\niLongerThanTwentyChars : [(unset)]"
                            "\n--------------------------------------";
    EXPECT_EQ(DumpText(kinds), expected);
}

TEST(Dump, UnsetValuesAndTrueBoolean) {
    M_AllKinds kinds;
    const std::string fresh = DumpText(kinds);
    for (const char *line : {"\n          iTestCount : [(unset)]", "\n           dTestRate : [(unset)]",
                             "\n           sTestCode : [(unset)]", "\n           nTestDate : [(unset)]",
                             "\n         bTestFlagYN : [(unset)]", "\n        iaTestCounts : []"})
        EXPECT_NE(fresh.find(line), std::string::npos) << line;
    kinds.bTestFlagYN = true;
    EXPECT_NE(DumpText(kinds).find("\n         bTestFlagYN : [Y]"), std::string::npos);
}

TEST(Dump, ValuesAreNeverFormats) {
    M_SysReject reject;
    reject.sSysReasonText = "100%s %d\nnext";
    EXPECT_NE(DumpText(reject).find("\n      sSysReasonText : [100%s %d\nnext]"), std::string::npos);
}

TEST(Dump, AppendsToTheStream) {
    M_SysReject reject;
    FillReject(reject);
    CStream stream;
    stream.AppendData("before", 6);
    reject.Dump(&stream);
    EXPECT_EQ(std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize())),
              std::string("before") + kRejectLines);
    reject.Dump(nullptr); // nothing to write into
}

// A sub-message whose own array is empty: its label line is followed at once
// by the inner closing line.
TEST(Dump, EmptyInnerArray) {
    M_RateCrvB curve;
    const std::string dump = DumpText(curve);
    EXPECT_NE(dump.find("\n     maRateCrvTenor2 :\n--------------------------------------\n"
                        "--------------------------------------"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.rfind("\n--------------------------------------"), dump.size() - 39);
}

} // namespace
