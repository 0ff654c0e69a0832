// The Dump text, to the character.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "kinds/kinds.h"
#include "market/market.h"
#include "test_support.h"

namespace {

using ::testing::HasSubstr;

// Expected dump of a filled rejection, built with DumpLine: the number 10, the class name, then
// its three fields in order. It ends with a rule of dashes that has no newline after it.
const std::string kRejectLines = DumpLine("<msgnum>", "10") + DumpLine("<msgname>", "M_SysReject") +
                                 DumpLine("iSysCode", "[5]") + DumpLine("sSysReasonText", "[bad input]") +
                                 DumpLine("iSysRefMsgNo", "[3540]") + "\n--------------------------------------";

// Sets exactly the three values that kRejectLines expects, so any test that calls this can compare
// against that constant.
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
    // Each element is written as a "\nM_SysReject_Array [i]" header followed by that element's
    // full dump, rule included. An empty array writes nothing at all.
    EXPECT_EQ(DumpText(array), "\nM_SysReject_Array [0]" + kRejectLines + "\nM_SysReject_Array [1]" + kRejectLines);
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
    // How the kinds are written: a false flag shows as N, and 0.5 shows as 5.000000000000000e-01.
    // An empty list shows as "[]". The nested mTestLeaf prints its label line and then its own
    // complete block. maTestLeaves holds the one default element from Grow, whose count prints as
    // (unset). The empty maTestPeriod prints only its label line.
    const std::string expected =
        DumpLine("<msgnum>", std::to_string(M_AllKinds::ClassInfo.number)) + DumpLine("<msgname>", "M_AllKinds") +
        DumpLine("iTestCount", "[7]") + DumpLine("dTestRate", "[5.000000000000000e-01]") +
        DumpLine("sTestCode", "[EUR]") + DumpLine("nTestDate", "[20261213]") + DumpLine("bTestFlagYN", "[N]") +
        DumpLine("iaTestCounts", "[1, 2]") + DumpLine("daTestRates", "[]") + DumpLine("mTestLeaf") +
        DumpLine("<msgnum>", std::to_string(M_KindsLeaf::ClassInfo.number)) + DumpLine("<msgname>", "M_KindsLeaf") +
        DumpLine("iLeafCount", "[3]") + "\n--------------------------------------" + DumpLine("maTestLeaves") +
        "\nM_KindsLeaf_Array [0]" + DumpLine("<msgnum>", std::to_string(M_KindsLeaf::ClassInfo.number)) +
        DumpLine("<msgname>", "M_KindsLeaf") + DumpLine("iLeafCount", "[(unset)]") +
        "\n--------------------------------------" + DumpLine("maTestPeriod") +
        DumpLine("dExactlyTwentyChars1", "[1.000000000000000e+00]") + DumpLine("iLongerThanTwentyChars", "[(unset)]") +
        "\n--------------------------------------";
    EXPECT_EQ(DumpText(kinds), expected);
}

// The test family holds a label exactly as wide as the label column and one
// wider: neither is preceded by a space, and the wider one is not cut.
TEST(Dump, LabelsAtAndBeyondTheColumn) {
    const char *exact = "dExactlyTwentyChars1";
    const char *wider = "iLongerThanTwentyChars";
    // Stops the test if the family's label no longer has the column's width, since the checks
    // below would then prove nothing about the boundary.
    ASSERT_EQ(std::strlen(exact), static_cast<std::size_t>(MsgEngine::kDumpLabelColumns))
        << "the test family's labels no longer sit at the label column's boundary";
    ASSERT_GT(std::strlen(wider), std::strlen(exact));
    const std::string dump = DumpText(M_AllKinds());
    // " : " comes straight after each label, so neither label is padded, and the wider one appears
    // whole.
    EXPECT_THAT(dump, HasSubstr("\n" + std::string(exact) + " : [(unset)]\n"));
    EXPECT_THAT(dump, HasSubstr("\n" + std::string(wider) + " : [(unset)]\n"));
}

TEST(Dump, UnsetValuesAndTrueBoolean) {
    M_AllKinds kinds;
    const std::string fresh = DumpText(kinds);
    // On a fresh object every scalar kind reads (unset), while the empty int list reads "[]".
    for (const char *label : {"iTestCount", "dTestRate", "sTestCode", "nTestDate", "bTestFlagYN"})
        EXPECT_THAT(fresh, HasSubstr(DumpLine(label, "[(unset)]")));
    EXPECT_THAT(fresh, HasSubstr(DumpLine("iaTestCounts", "[]")));
    kinds.bTestFlagYN = true;
    EXPECT_THAT(DumpText(kinds), HasSubstr(DumpLine("bTestFlagYN", "[Y]")));
    // A date's flag, not its text, says whether it holds a value.
    kinds.nTestDate.text = "20261213";
    ASSERT_FALSE(kinds.nTestDate.isSet);
    EXPECT_THAT(DumpText(kinds), HasSubstr(DumpLine("nTestDate", "[(unset)]")));
}

// Doubles read as "%.15e" writes them, on every platform: subnormals, ties
// (rounded to even), the largest double, three-digit exponents, infinities.
TEST(Dump, DoublesAsPrintfWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char *text;
    } cases[] = {{0.0, "0.000000000000000e+00"},
                 {-0.0, "-0.000000000000000e+00"},
                 {0.1, "1.000000000000000e-01"},
                 {-2.5e-5, "-2.500000000000000e-05"},
                 {1e-310, "9.999999999999969e-311"},
                 {5e-324, "4.940656458412465e-324"},
                 {1.7976931348623157e308, "1.797693134862316e+308"},
                 {1e100, "1.000000000000000e+100"},
                 {1234567890123456.5, "1.234567890123456e+15"},
                 {1234567890123457.5, "1.234567890123458e+15"},
                 {inf, "inf"},
                 {-inf, "-inf"},
                 {std::numeric_limits<double>::quiet_NaN(), "nan"}};
    M_AllKinds kinds;
    std::string list;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        char printed[64];
        // The platform's own "%.15e" output is checked first, so a mismatch in the dump can't be
        // blamed on printf. The two ties show round-half-to-even at 16 significant digits. The
        // doubles near 1.2e15 are 0.25 apart, so x.5 is exact: 1.234567890123456|5 stays at
        // ...456, and 1.234567890123457|5 rounds up to ...458.
        std::snprintf(printed, sizeof printed, "%.15e", c.value);
        EXPECT_STREQ(printed, c.text);
        kinds.dTestRate = c.value;
        EXPECT_THAT(DumpText(kinds), HasSubstr(DumpLine("dTestRate", "[" + std::string(c.text) + "]")));
        // Each value is also appended to the double list, and list gathers the expected texts
        // joined by ", " for the final array line.
        kinds.daTestRates.Add(c.value);
        list += (list.empty() ? "" : ", ") + std::string(c.text);
    }
    EXPECT_THAT(DumpText(kinds), HasSubstr(DumpLine("daTestRates", "[" + list + "]")));
    // Repr with ", " yields the same joined text that appears between the brackets of the dump
    // line.
    EXPECT_EQ(Text(kinds.daTestRates.Repr(", ", false)), list);
    // A NaN keeps its sign, as glibc's printf writes it (MinGW's drops it).
    kinds.dTestRate = std::copysign(std::numeric_limits<double>::quiet_NaN(), -1.0);
    EXPECT_THAT(DumpText(kinds), HasSubstr(DumpLine("dTestRate", "[-nan]")));
}

TEST(Dump, ValuesAreNeverFormats) {
    M_SysReject reject;
    // The percent signs and the newline come out verbatim, so the stored value is never used as a
    // printf format.
    reject.sSysReasonText = "100%s %d\nnext";
    EXPECT_THAT(DumpText(reject), HasSubstr(DumpLine("sSysReasonText", "[100%s %d\nnext]")));
}

TEST(Dump, AppendsToTheStream) {
    M_SysReject reject;
    FillReject(reject);
    CStream stream;
    stream.AppendData("before", 6);
    // Dump appends after the six bytes already in the stream instead of replacing them. GetSize is
    // used for the length because the data is compared by size.
    reject.Dump(&stream);
    EXPECT_EQ(std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize())), "before" + kRejectLines);
}

// With no stream there is nothing to write into: no exception, and the
// object and its text are as they were.
TEST(Dump, IntoNoStream) {
    M_SysReject reject;
    FillReject(reject);
    M_SysReject_Array array(2);
    EXPECT_NO_THROW(reject.Dump(nullptr));
    EXPECT_NO_THROW(array.Dump(nullptr));
    EXPECT_EQ(DumpText(reject), kRejectLines);
    // A null stream sets no error text on either the single object or the array.
    EXPECT_EQ(LastError(reject), "");
    EXPECT_EQ(LastError(array), "");
}

// A sub-message whose own array is empty: its label line is followed at once
// by the inner closing line.
TEST(Dump, EmptyInnerArray) {
    M_RateCrvB curve;
    const std::string dump = DumpText(curve);
    EXPECT_THAT(dump, HasSubstr(DumpLine("maRateCrvTenor2") + "\n--------------------------------------\n"
                                                              "--------------------------------------"));
    // The closing rule is "\n" plus 38 dashes, 39 characters in all. Finding the last one at size
    // minus 39 shows that the outer rule ends the dump, after the inner rule of the empty list.
    EXPECT_EQ(dump.rfind("\n--------------------------------------"), dump.size() - 39);
}

} // namespace
