// Documents that the reader refuses, each with its failure text (what went
// wrong, the path of the field and the byte offset) and the object or array
// left as it was; the public functions' codes and texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MsgJson.h"
#include "json_test_support.h"
#include "market/M_SysReject.h"
#include "same_fields.h"

namespace {

struct BadDocument {
    std::string text;
    std::string problem;
    std::string path; // "" for the document itself
    long long offset; // -1 for none
};

void PrintTo(const BadDocument &bad, std::ostream *out) {
    *out << ::testing::PrintToString(bad.text.size() > 60 ? bad.text.substr(0, 60) + "..." : bad.text);
}

std::string Expected(const char *className, const std::string &problem, const std::string &path, long long offset) {
    std::string text = std::string(className) + ": " + problem;
    if (!path.empty()) text += " at " + path;
    if (offset >= 0) text += " (byte " + std::to_string(offset) + ")";
    return text;
}

std::string Bytes(const char *text, std::size_t size) { return std::string(text, size); }

const std::string kDeepLists = std::string(100000, '[');
const std::string kDeepObjects = [] {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "{\"mTestLeaf\":";
    return text;
}();

// Documents with a bad value, key or token inside the object: as the element
// of an array they fail alike, the path and offset moved by the array.
const std::vector<BadDocument> kBadValues = {
    // Keys.
    {R"({"iNoSuchField":1})", R"(unknown key "iNoSuchField" in M_AllKinds)", "", 1},
    {R"({"mTestLeaf":{"iTestCount":1}})", R"(unknown key "iTestCount" in M_KindsLeaf)", "mTestLeaf", 14},
    {R"({"itestcount":1})", R"(unknown key "itestcount" in M_AllKinds)", "", 1},
    {R"({"iTestCount ":1})", R"(unknown key "iTestCount " in M_AllKinds)", "", 1},
    {R"({"":1})", R"(unknown key "" in M_AllKinds)", "", 1},
    {R"({"iTestCount":1,"iTestCount":1})", R"(repeated key "iTestCount")", "", 16},
    {R"({"maTestLeaves":[{"iLeafCount":1,"iLeafCount":null}]})", R"(repeated key "iLeafCount")", "maTestLeaves[0]", 33},
    {R"({"sTestCode":null,"sTestCode":"x"})", R"(repeated key "sTestCode")", "", 18},
    // A value of another JSON type, kind by kind.
    {R"({"iTestCount":"1"})", "expected an integer, found a string", "iTestCount", 14},
    {R"({"iTestCount":true})", "expected an integer, found a boolean", "iTestCount", 14},
    {R"({"iTestCount":"a\"b"})", "expected an integer, found a string", "iTestCount", 14},
    {R"({"iTestCount":"a\\"})", "expected an integer, found a string", "iTestCount", 14},
    {R"({"iTestCount":null,"a\"b\\":1})", R"(unknown key "a"b\" in M_AllKinds)", "", 19},
    {R"({"dTestRate":false})", "expected a number, found a boolean", "dTestRate", 13},
    {R"({"dTestRate":"1.5"})", R"(expected a number, or "NaN", "Infinity" or "-Infinity")", "dTestRate", 13},
    {R"({"dTestRate":"nan"})", R"(expected a number, or "NaN", "Infinity" or "-Infinity")", "dTestRate", 13},
    {R"({"dTestRate":"+Infinity"})", R"(expected a number, or "NaN", "Infinity" or "-Infinity")", "dTestRate", 13},
    {R"({"sTestCode":1})", "expected a string, found a number", "sTestCode", 13},
    {R"({"sTestCode":["a"]})", "expected a string, found an array", "sTestCode", 13},
    {R"({"nTestDate":20261213})", "expected a string, found a number", "nTestDate", 13},
    {R"({"nTestDate":{}})", "expected a string, found an object", "nTestDate", 13},
    {R"({"bTestFlagYN":1})", "expected true or false, found a number", "bTestFlagYN", 15},
    {R"({"bTestFlagYN":"true"})", "expected true or false, found a string", "bTestFlagYN", 15},
    {R"({"iaTestCounts":1})", "expected an array of integers, found a number", "iaTestCounts", 16},
    {R"({"iaTestCounts":[1,"2"]})", "expected an integer, found a string", "iaTestCounts[1]", 19},
    {R"({"iaTestCounts":[[1]]})", "expected an integer, found an array", "iaTestCounts[0]", 17},
    {R"({"daTestRates":{}})", "expected an array of numbers, found an object", "daTestRates", 15},
    {R"({"daTestRates":[1,true]})", "expected a number, found a boolean", "daTestRates[1]", 18},
    {R"({"daTestRates":[1,"x"]})", R"(expected a number, or "NaN", "Infinity" or "-Infinity")", "daTestRates[1]", 18},
    {R"({"mTestLeaf":[]})", "expected an object, found an array", "mTestLeaf", 13},
    {R"({"mTestLeaf":1})", "expected an object, found a number", "mTestLeaf", 13},
    {R"({"maTestLeaves":{}})", "expected an array of objects, found an object", "maTestLeaves", 16},
    {R"({"maTestLeaves":[{},1]})", "expected an object, found a number", "maTestLeaves[1]", 20},
    {R"({"maTestLeaves":[{},[]]})", "expected an object, found an array", "maTestLeaves[1]", 20},
    // null is an unset field, but no element of a list.
    {R"({"iaTestCounts":[1,null]})", "expected an integer, found null", "iaTestCounts[1]", 19},
    {R"({"daTestRates":[null]})", "expected a number, found null", "daTestRates[0]", 16},
    {R"({"maTestLeaves":[{},null]})", "expected an object, found null", "maTestLeaves[1]", 20},
    // Integers: the int range, no fraction, no exponent.
    {R"({"iTestCount":2147483648})", "the integer is outside the int range", "iTestCount", 14},
    {R"({"iTestCount":-2147483649})", "the integer is outside the int range", "iTestCount", 14},
    {R"({"iaTestCounts":[0,99999999999999999999]})", "the integer is outside the int range", "iaTestCounts[1]", 19},
    {R"({"iTestCount":1.0})", "expected an integer, found a number with a fraction or exponent", "iTestCount", 14},
    {R"({"iTestCount":1e2})", "expected an integer, found a number with a fraction or exponent", "iTestCount", 14},
    {R"({"iTestCount":1E+2})", "expected an integer, found a number with a fraction or exponent", "iTestCount", 14},
    {R"({"iTestCount":-0.0})", "expected an integer, found a number with a fraction or exponent", "iTestCount", 14},
    {R"({"mTestLeaf":{"iLeafCount":0.5}})", "expected an integer, found a number with a fraction or exponent",
     "mTestLeaf.iLeafCount", 27},
    // Numbers too large for a double.
    {R"({"dTestRate":1e400})", "the number is too large for a double", "dTestRate", 13},
    {R"({"dTestRate":-1e400})", "the number is too large for a double", "dTestRate", 13},
    {R"({"dTestRate":1.8e308})", "the number is too large for a double", "dTestRate", 13},
    {R"({"daTestRates":[0,17976931348623159e292]})", "the number is too large for a double", "daTestRates[1]", 18},
    {"{\"dTestRate\":1" + std::string(400, '0') + "}", "the number is too large for a double", "dTestRate", 13},
    // Not JSON.
    {R"({"iTestCount":})", "not a JSON value", "iTestCount", 14},
    {R"({"iTestCount":01})", "expected ',' or '}'", "", 15},
    {R"({"iTestCount":1,})", "expected a key in double quotes", "", 16},
    {R"({"iTestCount" 1})", "expected ':' after the key", "iTestCount", 14},
    {R"({"iaTestCounts":[1 2]})", "expected ',' or ']'", "iaTestCounts[1]", 19},
    {R"({"dTestRate":1.})", "expected digits after the decimal point", "dTestRate", 15},
    {R"({"dTestRate":1e})", "expected digits in the exponent", "dTestRate", 15},
    {R"({"dTestRate":NaN})", "not a JSON value", "dTestRate", 13},
    {R"({"sTestCode":"\x"})", "an unknown escape in a string", "sTestCode", 14},
    {R"({"sTestCode":"\u12G4"})", "a \\u escape needs four hexadecimal digits", "sTestCode", 14},
    {R"({'sTestCode':1})", "expected a key in double quotes", "", 1},
    {"{\"iTestCount\":1 // a comment\n}", "expected ',' or '}'", "", 16},
    // Nesting deeper than the class goes.
    {R"({"iTestCount":[[[[[[[[1]]]]]]]]})", "expected an integer, found an array", "iTestCount", 14},
    {R"({"mTestLeaf":{"iLeafCount":{"iLeafCount":1}}})", "expected an integer, found an object", "mTestLeaf.iLeafCount",
     27},
    {"{\"iTestCount\":" + kDeepLists, "expected an integer, found an array", "iTestCount", 14},
    {"{\"mTestLeaf\":" + kDeepObjects, R"(unknown key "mTestLeaf" in M_KindsLeaf)", "mTestLeaf", 14},
    // Texts: valid UTF-8, no raw control character, no zero.
    {"{\"sTestCode\":\"\xff\"}", "the text is not valid UTF-8", "sTestCode", 13},
    {"{\"sTestCode\":\"a\x80\"}", "the text is not valid UTF-8", "sTestCode", 13},
    {"{\"sTestCode\":\"\xc0\xaf\"}", "the text is not valid UTF-8", "sTestCode", 13},         // overlong
    {"{\"sTestCode\":\"\xe0\x80\xaf\"}", "the text is not valid UTF-8", "sTestCode", 13},     // overlong
    {"{\"sTestCode\":\"\xed\xa0\x80\"}", "the text is not valid UTF-8", "sTestCode", 13},     // a surrogate
    {"{\"sTestCode\":\"\xf4\x90\x80\x80\"}", "the text is not valid UTF-8", "sTestCode", 13}, // above U+10FFFF
    {"{\"sTestCode\":\"\xe2\x82\"}", "the text is not valid UTF-8", "sTestCode", 13},         // cut short
    {"{\"nTestDate\":\"2026\xe9\"}", "the text is not valid UTF-8", "nTestDate", 13},
    {"{\"maTestPeriod\":[{\"nEndDate\":\"\xf8\x88\x80\x80\x80\"}]}", "the text is not valid UTF-8",
     "maTestPeriod[0].nEndDate", 29},
    {"{\"iTest\xff\":1}", "the key is not valid UTF-8", "", 1},
    {"{\"sTestCode\":\"a\tb\"}", "a control character in a string must be escaped", "sTestCode", 15},
    {"{\"sTestCode\":\"a\nb\"}", "a control character in a string must be escaped", "sTestCode", 15},
    {"{\"sTestCode\":\"\x1f\"}", "a control character in a string must be escaped", "sTestCode", 14},
    {Bytes("{\"sTestCode\":\"a\0b\"}", 19), "a control character in a string must be escaped", "sTestCode", 15},
    {"{\"iTest\x01\":1}", "a control character in a string must be escaped", "", 7},
    {R"({"sTestCode":"\ud800"})", "a \\u escape of half a surrogate pair", "sTestCode", 14},
    {R"({"sTestCode":"\ud800\u0041"})", "a \\u escape of half a surrogate pair", "sTestCode", 14},
    {R"({"sTestCode":"\udc00"})", "the text is not valid UTF-8", "sTestCode", 13}, // the second half alone
    {R"({"sTestCode":"\u0000"})", "a text cannot hold \\u0000", "sTestCode", 13},
    {R"({"nTestDate":"2026\u0000"})", "a text cannot hold \\u0000", "nTestDate", 13},
};

// Documents bad as a whole.
const std::vector<BadDocument> kBadWholeDocuments = {
    {"", "the document is empty", "", 0},
    {" \n\t", "the document is empty", "", 3},
    {"\xef\xbb\xbf{}", "not a JSON value", "", 0},
    {"{} {}", "text after the document", "", 3},
    {"{}x", "text after the document", "", 2},
    {Bytes("{}\0", 3), "text after the document", "", 2},
    {Bytes("{} \0{\"iTestCount\":1}", 20), "text after the document", "", 3},
    {"{", "expected a key in double quotes", "", 1},
    {R"({"sTestCode":"abc})", "a string without its closing quote", "sTestCode", 18},
    {R"({"iTestCount":1)", "expected ',' or '}'", "", 15},
    {"[]", "expected an object, found an array", "", 0},
    {"[{}]", "expected an object, found an array", "", 0},
    {kDeepLists, "expected an object, found an array", "", 0},
    {"1", "expected an object, found a number", "", 0},
    {R"("{}")", "expected an object, found a string", "", 0},
    {"null", "expected an object, found null", "", 0},
    {"true", "expected an object, found a boolean", "", 0},
};

// Each bad document is refused with its text, and the record it was read
// into keeps every field and list element it held.
class JsonBadDocuments : public ::testing::TestWithParam<BadDocument> {};

TEST_P(JsonBadDocuments, AreRefusedAndChangeNothing) {
    const BadDocument &bad = GetParam();
    M_AllKinds record, before;
    FillAllKinds(record);
    FillAllKinds(before);
    EXPECT_EQ(FromJson(record, M_AllKinds::ClassInfo, bad.text), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(record), Expected("M_AllKinds", bad.problem, bad.path, bad.offset));
    EXPECT_EQ(same_fields::FirstDifference(record, before, M_AllKinds::ClassInfo), "");
    EXPECT_EQ(DumpText(record), DumpText(before));
    EXPECT_EQ(ToJson(record, M_AllKinds::ClassInfo), kAllKindsJson);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonBadDocuments, ::testing::ValuesIn(kBadValues));
INSTANTIATE_TEST_SUITE_P(WholeDocuments, JsonBadDocuments, ::testing::ValuesIn(kBadWholeDocuments));

// The same document as the second element of an array.
class JsonBadElements : public ::testing::TestWithParam<BadDocument> {};

TEST_P(JsonBadElements, AreRefusedAndChangeNothing) {
    const BadDocument &bad = GetParam();
    M_AllKinds_Array array(3);
    FillAllKinds(array[1]);
    const std::string before = DumpText(array);
    const std::string text = "[{}," + bad.text + "]";
    EXPECT_EQ(FromJson(array, M_AllKinds::ClassInfo, text), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(array), Expected("M_AllKinds_Array", bad.problem,
                                         "[1]" + (bad.path.empty() ? "" : "." + bad.path), bad.offset + 4));
    EXPECT_EQ(DumpText(array), before);
    ASSERT_EQ(array.GetSize(), 3);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonBadElements, ::testing::ValuesIn(kBadValues));

// What only an array refuses: a document that is no array of objects.
TEST(JsonBadArrays, AreRefusedAndChangeNothing) {
    const std::pair<std::string, std::string> documents[] = {
        {"{}", "expected an array of objects, found an object (byte 0)"},
        {"1", "expected an array of objects, found a number (byte 0)"},
        {"null", "expected an array of objects, found null (byte 0)"},
        {"[1]", "expected an object, found a number at [0] (byte 1)"},
        {"[{},null]", "expected an object, found null at [1] (byte 4)"},
        {"[[{}]]", "expected an object, found an array at [0] (byte 1)"},
        {kDeepLists, "expected an object, found an array at [0] (byte 1)"},
        {"[{}", "expected ',' or ']' at [1] (byte 3)"},
        {"[{},]", "not a JSON value at [1] (byte 4)"},
        {"[{}] []", "text after the document (byte 5)"},
        {"", "the document is empty (byte 0)"},
    };
    for (const auto &[text, problem] : documents) {
        SCOPED_TRACE(text.substr(0, 20));
        M_AllKinds_Array array(2);
        FillAllKinds(array[0]);
        const std::string before = DumpText(array);
        EXPECT_EQ(FromJson(array, M_AllKinds::ClassInfo, text), kMsgJsonBadDocument);
        EXPECT_EQ(LastError(array), "M_AllKinds_Array: " + problem);
        EXPECT_EQ(DumpText(array), before);
    }
}

// The public functions find the class in the catalogue, and refuse what
// they cannot read or write.
TEST(JsonFunctions, CodesAndTexts) {
    M_SysReject reject;
    reject.iSysCode = 5;
    EXPECT_EQ(MsgFromJson(reject, R"({"iSysCode":"5"})", 16), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(reject), "M_SysReject: expected an integer, found a string at iSysCode (byte 12)");
    EXPECT_EQ(reject.iSysCode.value, 5);
    EXPECT_EQ(MsgFromJson(reject, nullptr, 0), kMsgJsonNoInput);
    EXPECT_EQ(LastError(reject), "no document given");
    EXPECT_EQ(MsgFromJson(reject, "{}", -1), kMsgJsonNoInput);
    // The size counts, not a terminating zero.
    EXPECT_EQ(MsgFromJson(reject, R"({"iSysCode":7}xyz)", 14), 0) << LastError(reject);
    EXPECT_EQ(reject.iSysCode.value, 7);
    CStream stream;
    EXPECT_EQ(MsgToJson(reject, nullptr), kMsgJsonNoInput);
    EXPECT_EQ(LastError(reject), "no stream given"); // not the text of the failure before
    EXPECT_EQ(MsgToJson(reject, &stream), 0);
    EXPECT_EQ(MsgToJson(reject, &stream, MsgJsonStyle::kPretty), 0); // appended
    EXPECT_EQ(StreamText(stream), "{\"iSysCode\":7}{\n  \"iSysCode\": 7\n}");

    M_SysReject_Array rejects(1);
    EXPECT_EQ(MsgFromJson(rejects, "[{},{\"iSysCode\":1.5}]", 21), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(rejects),
              "M_SysReject_Array: expected an integer, found a number with a fraction or exponent at [1].iSysCode "
              "(byte 16)");
    EXPECT_EQ(MsgFromJson(rejects, nullptr, 0), kMsgJsonNoInput);
    EXPECT_EQ(MsgFromJson(rejects, "[{},{\"iSysCode\":1}]", 19), 0);
    ASSERT_EQ(rejects.GetSize(), 2);
    EXPECT_EQ(rejects[1].iSysCode.value, 1);
    EXPECT_EQ(MsgToJson(rejects, nullptr), kMsgJsonNoInput);
    EXPECT_EQ(LastError(rejects), "no stream given");

    // The test family is not in the catalogue.
    M_AllKinds kinds;
    M_AllKinds_Array kindsArray(1);
    EXPECT_EQ(MsgFromJson(kinds, "{}", 2), kMsgJsonUnknownClass);
    EXPECT_EQ(LastError(kinds), "the object's class is not in the catalogue");
    EXPECT_EQ(MsgToJson(kinds, &stream), kMsgJsonUnknownClass);
    EXPECT_EQ(MsgFromJson(kindsArray, "[]", 2), kMsgJsonUnknownClass);
    EXPECT_EQ(LastError(kindsArray), "the array's class is not in the catalogue");
    EXPECT_EQ(MsgToJson(kindsArray, &stream), kMsgJsonUnknownClass);
    EXPECT_EQ(kindsArray.GetSize(), 1);
}

} // namespace
