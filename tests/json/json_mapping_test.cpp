// The mapping between fields and JSON values, at its edges: the canonical
// and the pretty form, doubles, integer limits, texts (zero bytes, escapes,
// UTF-8 both ways), what is left out, null, and a target that held other
// values before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "MsgJson.h"
#include "json_test_support.h"
#include "market/M_SysReject.h"
#include "same_fields.h"

namespace {

const MsgClassInfo &kAllKinds = M_AllKinds::ClassInfo;

std::string Json(const M_AllKinds &record) { return ToJson(record, kAllKinds); }

// The record read from the document, which must read.
std::unique_ptr<M_AllKinds> Read(const std::string &document) {
    auto record = std::make_unique<M_AllKinds>();
    EXPECT_EQ(FromJson(*record, kAllKinds, document), 0) << LastError(*record);
    return record;
}

TEST(JsonMapping, CanonicalForm) {
    M_AllKinds record;
    FillAllKinds(record);
    EXPECT_EQ(Json(record), kAllKindsJson);
    auto back = Read(kAllKindsJson);
    EXPECT_EQ(same_fields::FirstDifference(*back, record, kAllKinds), "");
    // Keys in declaration order, whatever the tags' order.
    M_KindsGivenOrder given;
    given.iGivenCount = 1;
    given.sGivenCode = "c";
    given.daGivenRates.Add(2.5);
    given.dGivenRate = 3;
    given.bGivenFlag = true;
    given.mGivenLeaf.iLeafCount = 4;
    given.iaGivenCounts.Add(5);
    EXPECT_EQ(ToJson(given, M_KindsGivenOrder::ClassInfo),
              R"({"iGivenCount":1,"sGivenCode":"c","daGivenRates":[2.5],"dGivenRate":3,"bGivenFlag":true,)"
              R"("mGivenLeaf":{"iLeafCount":4},"iaGivenCounts":[5]})");
}

TEST(JsonMapping, PrettyForm) {
    M_KindsHolder holder;
    FillAllKinds(holder.mTestKinds);
    holder.mTestKinds.sTestCode = "x";
    holder.mTestKinds.maTestPeriod.SetSize(2);
    const std::string pretty = ToJson(holder, M_KindsHolder::ClassInfo, MsgJsonStyle::kPretty);
    EXPECT_EQ(pretty, R"({
  "mTestKinds": {
    "iTestCount": -2147483648,
    "dTestRate": 0.1,
    "sTestCode": "x",
    "nTestDate": "20261213",
    "bTestFlagYN": false,
    "iaTestCounts": [0, 2147483647, -7],
    "daTestRates": [1e+21, -0.0, 5e-324],
    "mTestLeaf": {
      "iLeafCount": 7
    },
    "maTestLeaves": [
      {
        "iLeafCount": 1
      },
      {},
      {
        "iLeafCount": 3
      }
    ],
    "maTestPeriod": [
      {},
      {}
    ],
    "dExactlyTwentyChars1": 100,
    "iLongerThanTwentyChars": 42
  }
})");
    M_KindsHolder back;
    EXPECT_EQ(FromJson(back, M_KindsHolder::ClassInfo, pretty), 0) << LastError(back);
    EXPECT_EQ(DumpText(back), DumpText(holder));
    EXPECT_EQ(ToJson(M_KindsHolder(), M_KindsHolder::ClassInfo, MsgJsonStyle::kPretty), "{}");
    M_Period_Array periods(2);
    periods[1].nEndDate = "20270101";
    EXPECT_EQ(ToJson(periods, M_Period::ClassInfo, MsgJsonStyle::kPretty),
              "[\n  {},\n  {\n    \"nEndDate\": \"20270101\"\n  }\n]");
    EXPECT_EQ(ToJson(M_Period_Array(), M_Period::ClassInfo, MsgJsonStyle::kPretty), "[]");
}

// Doubles as the shortest text that reads back to the same bits: whole
// numbers as JSON integers, and the three that JSON has no number for as
// strings.
TEST(JsonMapping, Doubles) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, const char *> cases[] = {
        {0.0, "0"},
        {-0.0, "-0.0"}, // "-0" would be the integer 0 to other readers
        {1.0, "1"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {100.0, "100"},
        {123456789.0, "123456789"},
        {1e15, "1e+15"},
        {1e16, "1e+16"},
        {1234500000000000.0, "1.2345e+15"},
        {123450000.0, "123450000"},
        {9007199254740993.0, "9007199254740992"},
        {1e21, "1e+21"},
        {1e22, "1e+22"},
        {1e23, "1e+23"},
        {0.001, "0.001"},
        {1e-7, "1e-07"},
        {123.456, "123.456"},
        {-1.5e-300, "-1.5e-300"},
        {5e-324, "5e-324"},
        {-5e-324, "-5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"}, // the smallest normal
        {2.225073858507201e-308, "2.225073858507201e-308"},   // the largest subnormal
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
        {-std::numeric_limits<double>::quiet_NaN(), "\"NaN\""},
        {inf, "\"Infinity\""},
        {-inf, "\"-Infinity\""},
    };
    for (const auto &[value, text] : cases) {
        SCOPED_TRACE(text);
        M_AllKinds record;
        record.dTestRate = value;
        record.daTestRates.Add(value);
        const std::string json = std::string(R"({"dTestRate":)") + text + R"(,"daTestRates":[)" + text + "]}";
        EXPECT_EQ(Json(record), json);
        auto back = Read(json);
        EXPECT_TRUE(back->dTestRate.isSet);
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(back->dTestRate.value));
        } else {
            EXPECT_EQ(std::memcmp(&back->dTestRate.value, &value, sizeof value), 0) << back->dTestRate.value;
            const double element = back->daTestRates.GetAt(0);
            EXPECT_EQ(std::memcmp(&element, &value, sizeof value), 0) << element;
        }
    }
}

// Numbers as a document may spell them: any exponent, leading zeros after
// the point, more digits than a double keeps; below the smallest double the
// nearest double is zero, of the number's sign.
TEST(JsonMapping, ReadingDoubles) {
    const std::string zeros(400, '0');
    const std::pair<std::string, double> cases[] = {
        {"1E5", 1e5},
        {"1e+5", 1e5},
        {"-0.0", -0.0},
        {"0e-5", 0.0},
        {"0.000001e6", 1.0},
        {"2", 2.0},
        {"-2147483649", -2147483649.0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"0.30000000000000000000000000000000001", 0.3},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.00000000000000000000000000000001e-300", 0.0},
        {"4.9e-324", 5e-324},
        {"2.4703282292062328e-324", 5e-324}, // just over half the smallest subnormal
        {"2.4703282292062327e-324", 0.0},    // just under
        {"1.7976931348623158e308", 1.7976931348623157e308},
        // Within a double's range, though RapidJSON finds their digits or
        // exponents beyond it.
        {"0e999", 0.0},
        {"0.0e400", 0.0},
        {"-0e999", -0.0},
        {"0E+99999999999999999999", 0.0},
        {"1" + zeros + "e-390", 1e10},
        {"-1" + zeros + "e-400", -1.0},
        {"1" + zeros + ".5e-401", 0.1},
        {"17976931348623157" + std::string(292, '0'), 1.7976931348623157e308},
        {"1" + zeros + "e-800", 0.0},
    };
    for (const auto &[text, value] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        auto back = Read(std::string(R"({"dTestRate":)") + text + "}");
        EXPECT_TRUE(back->dTestRate.isSet);
        EXPECT_EQ(std::memcmp(&back->dTestRate.value, &value, sizeof value), 0) << back->dTestRate.value;
        // As a list's elements and beside other fields, in an array.
        M_AllKinds_Array array;
        const std::string elements =
            R"([{"daTestRates":[)" + text + ",2," + text + R"(],"iTestCount":1},{"dTestRate":)" + text + "}]";
        ASSERT_EQ(FromJson(array, kAllKinds, elements), 0) << LastError(array);
        ASSERT_EQ(array.GetSize(), 2);
        ASSERT_EQ(array[0].daTestRates.GetSize(), 3);
        const double first = array[0].daTestRates.GetAt(0), last = array[0].daTestRates.GetAt(2);
        EXPECT_EQ(std::memcmp(&first, &value, sizeof value), 0) << first;
        EXPECT_EQ(std::memcmp(&last, &value, sizeof value), 0) << last;
        EXPECT_EQ(array[0].daTestRates.GetAt(1), 2.0);
        EXPECT_EQ(array[0].iTestCount.value, 1);
        EXPECT_EQ(std::memcmp(&array[1].dTestRate.value, &value, sizeof value), 0) << array[1].dTestRate.value;
    }
}

// A text longer than a sixth of what a stream holds writes and reads back:
// the writer asks for room a piece of the text at a time, not for the room
// of the whole text escaped.
TEST(JsonMapping, ALongTextWritesBack) {
    constexpr int kSize = 180 << 20;
    M_AllKinds record;
    {
        std::string text(kSize, 'a');
        text[kSize / 2] = '\n';
        text.replace(kSize - 8, 4, "\xe2\x82\xac\x01");
        ASSERT_TRUE(record.sTestCode.Assign(text.data(), kSize));
    }
    CStream stream;
    ASSERT_EQ(msgjson::Write(record, kAllKinds, &stream, MsgJsonStyle::kCompact), 0) << ThreadError();
    ASSERT_EQ(stream.GetSize(), kSize + 1 + 5 + 16); // the escapes of '\n' and 0x01; the key and the braces
    M_AllKinds back;
    ASSERT_EQ(msgjson::Read(back, kAllKinds, stream.GetData(), stream.GetSize()), 0) << LastError(back);
    ASSERT_EQ(back.sTestCode.GetSize(), kSize);
    EXPECT_EQ(std::memcmp(back.sTestCode.ToStr(), record.sTestCode.ToStr(), kSize), 0);
}

TEST(JsonMapping, IntegerLimits) {
    M_AllKinds record;
    record.iTestCount = std::numeric_limits<int>::min();
    record.iaTestCounts.Add(std::numeric_limits<int>::max());
    record.iaTestCounts.Add(0);
    const std::string json = R"({"iTestCount":-2147483648,"iaTestCounts":[2147483647,0]})";
    EXPECT_EQ(Json(record), json);
    EXPECT_EQ(DumpText(*Read(json)), DumpText(record));
    EXPECT_EQ(Read(R"({"iTestCount":-0})")->iTestCount.value, 0);
    EXPECT_TRUE(Read(R"({"iTestCount":-0})")->iTestCount.isSet);
}

// A string holds a value when its C text is not empty; a date by its flag,
// with any text. Either is written up to its first zero byte.
TEST(JsonMapping, TextsEndAtTheirFirstZero) {
    M_AllKinds record;
    record.nTestDate = "";
    EXPECT_EQ(Json(record), R"({"nTestDate":""})");
    auto back = Read(R"({"nTestDate":"","sTestCode":""})");
    EXPECT_TRUE(back->nTestDate.isSet);
    EXPECT_EQ(back->nTestDate.text.GetSize(), 0);
    EXPECT_EQ(DumpText(*back), DumpText(record));

    record.sTestCode.Assign("ab\0cd", 5);
    record.nTestDate.text.Assign("2026\0"
                                 "1213",
                                 9);
    EXPECT_EQ(Json(record), R"({"sTestCode":"ab","nTestDate":"2026"})");
    back = Read(Json(record));
    EXPECT_EQ(Text(back->sTestCode), "ab");
    EXPECT_EQ(Text(back->nTestDate.text), "2026");
    EXPECT_EQ(DumpText(*back), DumpText(record));

    record.sTestCode.Assign("\0x", 2); // holds no value
    EXPECT_EQ(Json(record), R"({"nTestDate":"2026"})");
}

// The same for texts longer than the writer's short road takes at once
// (4,096 bytes), with the zero in the first piece, at its end or in a later
// one. The process ends after 30 seconds (an alarm; not on Windows), so
// that a writer that never stops at the zero cannot hang the run.
TEST(JsonMapping, LongTextsEndAtTheirFirstZero) {
#ifndef _WIN32
    alarm(30);
#endif
    for (const auto &[size, zero] : {std::pair<int, int>{100, 40},
                                     {4096, 4095},
                                     {4097, 4000},
                                     {5000, 4500},
                                     {5000, 4096},
                                     {9000, 8500},
                                     {20000, 0}}) {
        std::string text(static_cast<std::size_t>(size), 'a');
        text[static_cast<std::size_t>(zero)] = '\0';
        M_AllKinds record;
        ASSERT_TRUE(record.sTestCode.Assign(text.data(), size));
        record.iTestCount = 1;
        const std::string expected =
            zero == 0 ? R"({"iTestCount":1})"
                      : R"({"iTestCount":1,"sTestCode":")" + text.substr(0, static_cast<std::size_t>(zero)) + "\"}";
        EXPECT_EQ(Json(record), expected) << size << " " << zero;
    }
#ifndef _WIN32
    alarm(0);
#endif
}

// Every control character escaped, as its short escape where JSON has one;
// '/' and DEL as they are; anything else of UTF-8 as it is. Reading takes
// every escape.
TEST(JsonMapping, Escapes) {
    std::string all;
    for (int c = 1; c < 0x20; ++c) all += static_cast<char>(c);
    all += "\"\\/\x7f \xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e";
    M_AllKinds record;
    record.sTestCode = all.c_str();
    const std::string json = R"({"sTestCode":")"
                             R"(\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
                             R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c)"
                             R"(\u001d\u001e\u001f\"\\/)"
                             "\x7f \xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\"}";
    EXPECT_EQ(Json(record), json);
    EXPECT_EQ(Text(Read(json)->sTestCode), all);
    const std::string escaped = R"({"sTestCode":"\/\u00e9\u20AC\ud834\udd1e\u007f\"","nTestDate":"\u0032"})";
    auto back = Read(escaped);
    EXPECT_EQ(Text(back->sTestCode), "/\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e\x7f\"");
    EXPECT_EQ(Text(back->nTestDate.text), "2");
}

// A text that is not UTF-8 fails the write with its field's path; the
// stream keeps what it held.
TEST(JsonMapping, TextsThatAreNotUtf8AreRefused) {
    const char *const texts[] = {"\xff",         "a\x80",        "\xc0\x80",         "\xc3",
                                 "\xed\xa0\x80", "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80",
                                 "\xe2\x82",     "\xf0\x9d\x84"};
    for (const char *text : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        M_AllKinds record;
        FillAllKinds(record);
        record.maTestPeriod.SetSize(2);
        record.maTestPeriod[1].nEndDate = (std::string("2026") + text).c_str();
        CStream stream;
        stream.AppendData("kept", 4);
        EXPECT_EQ(msgjson::Write(record, kAllKinds, &stream, MsgJsonStyle::kCompact), kMsgJsonNotUtf8);
        EXPECT_EQ(ThreadError(), "M_AllKinds: the text is not valid UTF-8 at maTestPeriod[1].nEndDate");
        EXPECT_EQ(msgjson::WriteElements(record.maTestPeriod, M_Period::ClassInfo, &stream, MsgJsonStyle::kPretty),
                  kMsgJsonNotUtf8);
        EXPECT_EQ(ThreadError(), "M_Period_Array: the text is not valid UTF-8 at [1].nEndDate");
        record.maTestPeriod.SetSize(0);
        record.sTestCode = text;
        EXPECT_EQ(msgjson::Write(record, kAllKinds, &stream, MsgJsonStyle::kPretty), kMsgJsonNotUtf8);
        EXPECT_EQ(ThreadError(), "M_AllKinds: the text is not valid UTF-8 at sTestCode");
        EXPECT_EQ(LastError(record), ""); // the object written is as it was
        EXPECT_EQ(StreamText(stream), "kept");
    }
    M_SysReject reject;
    reject.sSysReasonText = "\xfe";
    CStream stream;
    EXPECT_EQ(MsgToJson(reject, &stream), kMsgJsonNotUtf8);
    EXPECT_EQ(ThreadError(), "M_SysReject: the text is not valid UTF-8 at sSysReasonText");
    EXPECT_EQ(LastError(reject), "");
    EXPECT_EQ(stream.GetSize(), 0);
}

// What holds no value is left out: unset values, empty strings and lists, a
// sub-message with nothing set. An element of a list is kept as {}, and a
// sub-message that holds only a list of such elements is not empty.
TEST(JsonMapping, WhatHoldsNoValueIsLeftOut) {
    M_KindsHolder holder;
    holder.mTestKinds.sTestCode = "";
    holder.mTestKinds.dTestRate.value = 5; // its flag clear
    EXPECT_EQ(ToJson(holder, M_KindsHolder::ClassInfo), "{}");
    holder.mTestKinds.maTestLeaves.SetSize(1);
    const std::string json = R"({"mTestKinds":{"maTestLeaves":[{}]}})";
    EXPECT_EQ(ToJson(holder, M_KindsHolder::ClassInfo), json);
    M_KindsHolder back;
    ASSERT_EQ(FromJson(back, M_KindsHolder::ClassInfo, json), 0) << LastError(back);
    EXPECT_EQ(back.mTestKinds.maTestLeaves.GetSize(), 1);
    EXPECT_EQ(DumpText(back), DumpText(holder));
    // Empty lists and objects read as what they are: nothing.
    M_KindsHolder emptied, fresh;
    FillAllKinds(emptied.mTestKinds);
    ASSERT_EQ(FromJson(emptied, M_KindsHolder::ClassInfo,
                       R"({"mTestKinds":{"iaTestCounts":[],"maTestLeaves":[],"mTestLeaf":{}}})"),
              0);
    EXPECT_EQ(DumpText(emptied), DumpText(fresh));
}

// null, like a missing key, leaves a field as a fresh record has it,
// whatever the target held.
TEST(JsonMapping, NullIsUnset) {
    M_AllKinds record;
    FillAllKinds(record);
    const std::string json = R"({"iTestCount":null,"dTestRate":null,"sTestCode":null,"nTestDate":null,)"
                             R"("bTestFlagYN":null,"iaTestCounts":null,"daTestRates":null,"mTestLeaf":null,)"
                             R"("maTestLeaves":null,"maTestPeriod":null,"dExactlyTwentyChars1":null,)"
                             R"("iLongerThanTwentyChars":null})";
    ASSERT_EQ(FromJson(record, kAllKinds, json), 0) << LastError(record);
    M_AllKinds fresh;
    EXPECT_EQ(same_fields::FirstDifference(record, fresh, kAllKinds), "");
    EXPECT_EQ(Json(record), "{}");
}

// A target that held other values ends as a fresh record with the
// document applied: its old values, list elements and the failure texts
// of its sub-messages and lists are gone.
TEST(JsonMapping, ATargetInUseEndsAsAFreshOneWithTheDocument) {
    const std::string json = R"({"dTestRate":2.5,"maTestLeaves":[{},{"iLeafCount":9}],"mTestLeaf":{}})";
    auto expected = Read(json);
    M_AllKinds record;
    FillAllKinds(record);
    record.maTestLeaves.SetSize(5);
    CMsg other(1);
    ASSERT_LT(record.mTestLeaf.Load(&other), 0);
    ASSERT_LT(record.maTestLeaves[0].Load(&other), 0);
    MsgCatalogAccess::LastError(record.maTestLeaves) = "an earlier failure";
    ASSERT_NE(LastError(record.mTestLeaf), "");
    ASSERT_NE(LastError(record.maTestLeaves), "");
    ASSERT_EQ(FromJson(record, kAllKinds, json), 0) << LastError(record);
    EXPECT_EQ(same_fields::FirstDifference(record, *expected, kAllKinds), "");
    EXPECT_EQ(DumpText(record), DumpText(*expected));
    EXPECT_EQ(LastError(record.mTestLeaf), "");
    EXPECT_EQ(LastError(record.maTestLeaves), "");
    ASSERT_EQ(record.maTestLeaves.GetSize(), 2);
    EXPECT_EQ(LastError(record.maTestLeaves[0]), "");
    EXPECT_EQ(Json(record), R"({"dTestRate":2.5,"maTestLeaves":[{},{"iLeafCount":9}]})");

    // An array: its elements replaced, however many it held.
    M_AllKinds_Array array(4);
    for (int k = 0; k < 4; ++k) FillAllKinds(array[k]);
    ASSERT_EQ(FromJson(array, kAllKinds, "[" + json + "]"), 0) << LastError(array);
    ASSERT_EQ(array.GetSize(), 1);
    EXPECT_EQ(same_fields::FirstDifference(array[0], *expected, kAllKinds), "");
    ASSERT_EQ(FromJson(array, kAllKinds, "[]"), 0);
    EXPECT_EQ(array.GetSize(), 0);
}

// A document with shorter lists than the target held: the lists exchanged
// with the fresh object keep their own capacities, so that the target's
// lists grow from there (a capacity taken from the other side would let
// them write past their tables, which ASan sees).
TEST(JsonMapping, ListsKeepTheirCapacitiesThroughARead) {
    M_AllKinds record;
    for (int k = 0; k < 100; ++k) {
        record.iaTestCounts.Add(k);
        record.daTestRates.Add(k);
    }
    record.maTestLeaves.SetSize(50);
    ASSERT_EQ(FromJson(record, kAllKinds, R"({"iaTestCounts":[7],"daTestRates":[7.5],"maTestLeaves":[{}]})"), 0)
        << LastError(record);
    for (int k = 0; k < 60; ++k) {
        record.iaTestCounts.Add(k);
        record.daTestRates.Add(k);
    }
    for (int k = 1; k < 40; ++k) ASSERT_GE(record.maTestLeaves.Grow(), 0);
    ASSERT_EQ(record.maTestLeaves.GetSize(), 40);
    for (int k = 0; k < 40; ++k) record.maTestLeaves[k].iLeafCount = k;
    ASSERT_EQ(record.iaTestCounts.GetSize(), 61);
    ASSERT_EQ(record.daTestRates.GetSize(), 61);
    EXPECT_EQ(record.iaTestCounts.GetAt(0), 7);
    EXPECT_EQ(record.iaTestCounts.GetAt(60), 59);
    EXPECT_EQ(record.daTestRates.GetAt(0), 7.5);
    EXPECT_EQ(record.daTestRates.GetAt(60), 59.0);
    EXPECT_EQ(record.maTestLeaves[39].iLeafCount.value, 39);
}

// White space anywhere JSON allows it; keys in any order.
TEST(JsonMapping, AnyOrderAndWhiteSpace) {
    M_AllKinds record;
    FillAllKinds(record);
    const std::string json =
        " \t\r\n{ \"iLongerThanTwentyChars\" : 42 , \"maTestPeriod\":[ {\"nStartDate\":\"20270101\"} ],"
        "\"maTestLeaves\":[{\"iLeafCount\":1},{ },{\"iLeafCount\":3}],\"mTestLeaf\":{\"iLeafCount\":7},"
        "\"daTestRates\":[1e21,-0,5e-324],\"iaTestCounts\":[0,2147483647,-7],\"bTestFlagYN\":false,"
        "\"nTestDate\":\"20261213\",\"sTestCode\":\"a \\\"code\\\"\\n\\u00e9\",\"dTestRate\":1e-1,"
        "\"iTestCount\":-2147483648,\"dExactlyTwentyChars1\":1E2}\r\n ";
    auto back = Read(json);
    EXPECT_EQ(same_fields::FirstDifference(*back, record, kAllKinds), "");
    EXPECT_EQ(Json(*back), kAllKindsJson);
}

// A number that RapidJSON refuses for its size (0e999, a long run of digits
// with a negative exponent) reads as any other number, and so does the
// rest of the document after it, with white space wherever JSON allows it:
// each document reads alike with Z an ordinary number and with Z such a one.
TEST(JsonMapping, AfterANumberRefusedForItsSize) {
    const std::string documents[] = {
        R"({"dTestRate":Z, "sTestCode":"C"})",
        R"({"dTestRate":Z ,"sTestCode":"C"})",
        "{\"dTestRate\" :\tZ\r\n,\n \"iTestCount\" : 1 , \"mTestLeaf\" : { \"iLeafCount\" : 2 } }",
        R"({"daTestRates":[Z, Z ,1,Z ], "maTestLeaves" : [ {} , { "iLeafCount":3 } ] ,"bTestFlagYN":true})",
        R"({"daTestRates":[ Z ],"dExactlyTwentyChars1":Z})",
        R"({"mTestKinds":{"dTestRate":Z, "maTestPeriod":[{"nStartDate":"20270101"}] , "iTestCount":4} })",
    };
    const std::pair<std::string, std::string> numbers[] = {
        {"0", "0e999"},
        {"-0", "-0E+999"},
        {"1", "1" + std::string(400, '0') + "e-400"},
        {"0.25", "25" + std::string(400, '0') + "e-402"},
    };
    for (const std::string &document : documents) {
        for (const auto &[plain, refused] : numbers) {
            const auto with = [&](const std::string &number) {
                std::string text = document;
                for (std::size_t at; (at = text.find('Z')) != std::string::npos;) text.replace(at, 1, number);
                return text;
            };
            SCOPED_TRACE(with(refused).substr(0, 80));
            M_KindsHolder expected, read;
            const MsgClassInfo &info =
                document.find("mTestKinds") != std::string::npos ? M_KindsHolder::ClassInfo : kAllKinds;
            CMsgBase &expectedObject = &info == &kAllKinds ? static_cast<CMsgBase &>(expected.mTestKinds) : expected;
            CMsgBase &readObject = &info == &kAllKinds ? static_cast<CMsgBase &>(read.mTestKinds) : read;
            ASSERT_EQ(FromJson(expectedObject, info, with(plain)), 0) << LastError(expectedObject);
            EXPECT_EQ(FromJson(readObject, info, with(refused)), 0) << LastError(readObject);
            EXPECT_EQ(same_fields::FirstDifference(read, expected, M_KindsHolder::ClassInfo), "");
        }
    }
}

} // namespace
