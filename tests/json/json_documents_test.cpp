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

// One refused document and what the reader must say about it. problem is the text between the
// class name and the path, and path and offset fill the " at ..." and " (byte N)" parts that
// Expected adds. The same table rows feed the object, array-element and refused-number suites, so
// each row must begin with '{'.
struct BadDocument {
    std::string text;
    std::string problem;
    std::string path; // "" for the document itself
    long long offset; // -1 for none
};

// GoogleTest finds this printer by argument-dependent lookup and uses it to show a parameter in
// failure output. Texts over 60 bytes are cut to their first 60 plus "...", so that the
// 100000-byte documents do not flood the log.
void PrintTo(const BadDocument &bad, std::ostream *out) {
    *out << ::testing::PrintToString(bad.text.size() > 60 ? bad.text.substr(0, 60) + "..." : bad.text);
}

// Builds the whole failure text. The " at path" part appears only for a non-empty path, and the
// byte part only for an offset of 0 or more. Example: ("M_AllKinds", "not a JSON value",
// "iTestCount", 14) gives "M_AllKinds: not a JSON value at iTestCount (byte 14)".
std::string Expected(const char *className, const std::string &problem, const std::string &path, long long offset) {
    std::string text = std::string(className) + ": " + problem;
    if (!path.empty()) text += " at " + path;
    if (offset >= 0) text += " (byte " + std::to_string(offset) + ")";
    return text;
}

// Takes an explicit size so that a zero byte inside the literal stays in the document; a plain
// literal would end at it. Bytes("{}\0", 3) is three bytes long.
std::string Bytes(const char *text, std::size_t size) { return std::string(text, size); }

// 100000 opening brackets and no closing one. The reader must refuse on the first bracket's type,
// as an array where an integer or object belongs, rather than run into the depth or the end of
// input.
const std::string kDeepLists = std::string(100000, '[');
// 0 as a double, though its exponent lies far beyond a double's: RapidJSON
// refuses it before the handler sees it, and the reading goes on after it.
const std::string kZeroBeyond = "0e999";
// A text that a double does not take: any but the three that JSON has no
// number for.
const char kNotADouble[] = R"(expected a number, or "NaN", "Infinity" or "-Infinity", found a string)";
// 20000 copies of {"mTestLeaf":. The second one is already inside M_KindsLeaf, where mTestLeaf is
// an unknown key, so the refusal comes at byte 14, the quote of the second key, long before any
// depth is reached.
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
    // A failure text shows bytes beyond printable ASCII as '?'.
    {"{\"iTest\x7f\xc3\xa9\\u001b\":1}", R"(unknown key "iTest????" in M_AllKinds)", "", 1},
    {R"({"dTestRate":false})", "expected a number, found a boolean", "dTestRate", 13},
    {R"({"dTestRate":"1.5"})", kNotADouble, "dTestRate", 13},
    {R"({"dTestRate":"nan"})", kNotADouble, "dTestRate", 13},
    {R"({"dTestRate":"+Infinity"})", kNotADouble, "dTestRate", 13},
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
    // A list's field takes a list only: not the texts of the doubles that JSON has no number for.
    {R"({"daTestRates":"NaN"})", "expected an array of numbers, found a string", "daTestRates", 15},
    {R"({"daTestRates":"-Infinity"})", "expected an array of numbers, found a string", "daTestRates", 15},
    {R"({"daTestRates":1})", "expected an array of numbers, found a number", "daTestRates", 15},
    {R"({"daTestRates":[1,true]})", "expected a number, found a boolean", "daTestRates[1]", 18},
    {R"({"daTestRates":[1,"x"]})", kNotADouble, "daTestRates[1]", 18},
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
    // Integers beyond a double's range: what is wrong for an integer.
    {R"({"iTestCount":1e400})", "expected an integer, found a number with a fraction or exponent", "iTestCount", 14},
    {R"({"iaTestCounts":[0,-0e999]})", "expected an integer, found a number with a fraction or exponent",
     "iaTestCounts[1]", 19},
    {"{\"iTestCount\":1" + std::string(100000, '0') + "}", "the integer is outside the int range", "iTestCount", 14},
    {"{\"iaTestCounts\":[-" + std::string(400, '9') + "]}", "the integer is outside the int range", "iaTestCounts[0]",
     17},
    // Numbers too large for a double.
    {R"({"dTestRate":1e400})", "the number is too large for a double", "dTestRate", 13},
    {R"({"dTestRate":-1e400})", "the number is too large for a double", "dTestRate", 13},
    {R"({"dTestRate":1.8e308})", "the number is too large for a double", "dTestRate", 13},
    {R"({"daTestRates":[0,17976931348623159e292]})", "the number is too large for a double", "daTestRates[1]", 18},
    {"{\"dTestRate\":1" + std::string(400, '0') + "}", "the number is too large for a double", "dTestRate", 13},
    {"{\"dTestRate\":1" + std::string(400, '0') + "e-90}", "the number is too large for a double", "dTestRate", 13},
    {R"({"mTestLeaf":{},"daTestRates":[0e999,1e400]})", "the number is too large for a double", "daTestRates[1]", 37},
    // After a number that RapidJSON leaves to the handler, the reading goes
    // on in the objects and arrays open, and refuses what is not JSON there.
    {"{\"dTestRate\":" + kZeroBeyond + "x}", "expected ',' or '}'", "", 18},
    {"{\"dTestRate\":" + kZeroBeyond + ",}", "expected a key in double quotes", "", 19},
    {"{\"dTestRate\":" + kZeroBeyond + ",\"iTestCount\" 1}", "expected ':' after the key", "iTestCount", 32},
    {"{\"dTestRate\":" + kZeroBeyond + ",\"iTestCount\":}", "not a JSON value", "iTestCount", 32},
    {"{\"dTestRate\":" + kZeroBeyond + ",\"iTestCount\":1", "expected ',' or '}'", "", 33},
    {"{\"dTestRate\":" + kZeroBeyond + ",\"iNoSuchField\":1}", R"(unknown key "iNoSuchField" in M_AllKinds)", "", 19},
    {"{\"dTestRate\":" + kZeroBeyond + ",\"dTestRate\":1}", R"(repeated key "dTestRate")", "", 19},
    {"{\"dTestRate\":" + kZeroBeyond + ",\"s\\u00\":1}", "a \\u escape needs four hexadecimal digits", "", 21},
    {"{\"daTestRates\":[" + kZeroBeyond + " 1]}", "expected ',' or ']'", "daTestRates[1]", 22},
    {"{\"daTestRates\":[" + kZeroBeyond + ",]}", "not a JSON value", "daTestRates[1]", 22},
    {"{\"daTestRates\":[" + kZeroBeyond + ",\"x\"]}", kNotADouble, "daTestRates[1]", 22},
    {"{\"daTestRates\":[" + kZeroBeyond + "],\"mTestLeaf\":{\"iLeafCount\":" + kZeroBeyond + "}}",
     "expected an integer, found a number with a fraction or exponent", "mTestLeaf.iLeafCount", 49},
    {"{\"dTestRate\":1" + std::string(400, '0') + ".}", "expected digits after the decimal point", "dTestRate", 415},
    {"{\"dTestRate\":1" + std::string(400, '0') + "e+}", "expected digits in the exponent", "dTestRate", 416},
    {"{\"sTestCode\":\"x\",\"dTestRate\":" + kZeroBeyond + ",\"sTestCode\":\"y\"}", R"(repeated key "sTestCode")", "",
     35},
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
    // A raw 0x1a to 0x1f that comes before another fault in its string.
    {"{\"sTestCode\":\"" + std::string(32, 'a') + "\x1c\\q\"}", "a control character in a string must be escaped",
     "sTestCode", 46},
    {"{\"sTestCode\":\"" + std::string(32, 'a') + "\x1f\x01\"}", "a control character in a string must be escaped",
     "sTestCode", 46},
    {"{\"iTestCount\":1,\"" + std::string(32, 'a') + "\x1a\\u12\":1}",
     "a control character in a string must be escaped", "", 49},
    {R"({"sTestCode":"\ud800"})", "a \\u escape of half a surrogate pair", "sTestCode", 14},
    {R"({"sTestCode":"\ud800\u0041"})", "a \\u escape of half a surrogate pair", "sTestCode", 14},
    {R"({"sTestCode":"\udc00"})", "a \\u escape of half a surrogate pair", "sTestCode", 14}, // the second half alone
    {R"({"sTestCode":"\ud834\udd1e\\udc00\udfff"})", "a \\u escape of half a surrogate pair", "sTestCode", 33},
    {R"({"\udc00":1})", "a \\u escape of half a surrogate pair", "", 2},
    {R"({"\ud800":1})", "a \\u escape of half a surrogate pair", "", 2},
    {R"({"dTestRate":"\udc00"})", "a \\u escape of half a surrogate pair", "dTestRate", 14},
    {R"({"iTestCount":"a\uDFFF"})", "a \\u escape of half a surrogate pair", "iTestCount", 16},
    {R"({"maTestLeaves":["\udc00"]})", "a \\u escape of half a surrogate pair", "maTestLeaves[0]", 18},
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

// Reads each bad document into a filled record and checks the return code and the exact failure
// text. It then checks in three ways that nothing changed: field by field against an identically
// filled copy, by dump, and by writing the record back out as JSON.
TEST_P(JsonBadDocuments, AreRefusedAndChangeNothing) {
    const BadDocument &bad = GetParam();
    M_AllKinds record, before;
    FillAllKinds(record);
    FillAllKinds(before);
    // The record already holds values, so a reader that assigned fields as it went would leave
    // some of the bad document's earlier values behind.
    EXPECT_EQ(FromJson(record, M_AllKinds::ClassInfo, bad.text), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(record), Expected("M_AllKinds", bad.problem, bad.path, bad.offset));
    // An empty text from FirstDifference means no field of the two records was found to differ.
    EXPECT_EQ(same_fields::FirstDifference(record, before, M_AllKinds::ClassInfo), "");
    EXPECT_EQ(DumpText(record), DumpText(before));
    // Writing the record must still give the JSON of the filled record, so even the set flags and
    // list sizes survive the refusal.
    EXPECT_EQ(ToJson(record, M_AllKinds::ClassInfo), kAllKindsJson);
}

// Both tables run the same test; the prefixes Values and WholeDocuments keep the generated test
// names apart.
INSTANTIATE_TEST_SUITE_P(Values, JsonBadDocuments, ::testing::ValuesIn(kBadValues));
INSTANTIATE_TEST_SUITE_P(WholeDocuments, JsonBadDocuments, ::testing::ValuesIn(kBadWholeDocuments));

// The same document as the second element of an array.
class JsonBadElements : public ::testing::TestWithParam<BadDocument> {};

// Wraps each value case as the second element of a three-element array whose middle element is
// filled. Only kBadValues is used, because a whole-document case such as "{}x" reads differently
// once placed inside brackets.
TEST_P(JsonBadElements, AreRefusedAndChangeNothing) {
    const BadDocument &bad = GetParam();
    M_AllKinds_Array array(3);
    FillAllKinds(array[1]);
    const std::string before = DumpText(array);
    // The four bytes "[{}," move every offset by 4. The path gains "[1]", with a dot before any
    // field path, so {"iTestCount":"1"} at iTestCount, byte 14, becomes "[1].iTestCount (byte
    // 18)".
    const std::string text = "[{}," + bad.text + "]";
    EXPECT_EQ(FromJson(array, M_AllKinds::ClassInfo, text), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(array), Expected("M_AllKinds_Array", bad.problem,
                                         "[1]" + (bad.path.empty() ? "" : "." + bad.path), bad.offset + 4));
    // The dump must match, so element 1 keeps its filled fields and the other elements stay fresh.
    EXPECT_EQ(DumpText(array), before);
    // The size is checked too, because a failed read must not shrink the array to the two elements
    // the document lists.
    ASSERT_EQ(array.GetSize(), 3);
}

INSTANTIATE_TEST_SUITE_P(Values, JsonBadElements, ::testing::ValuesIn(kBadValues));

// The same documents with a number that RapidJSON refuses for its size
// before their first key: the rest of each is read after that number, and
// fails alike, the offset moved by what comes before.
class JsonBadAfterARefusedNumber : public ::testing::TestWithParam<BadDocument> {};

// Puts a 30-byte prefix, {"dExactlyTwentyChars1":0e999, in place of each document's own opening
// brace. The expected failure is still the document's own, with every offset moved by 29.
TEST_P(JsonBadAfterARefusedNumber, AreRefusedAlike) {
    const BadDocument &bad = GetParam();
    // Every value case must start with an object, because substr(1) drops exactly that one brace.
    ASSERT_EQ(bad.text.substr(0, 1), "{");
    const std::string before = "{\"dExactlyTwentyChars1\":" + kZeroBeyond + ",";
    // Example: {"iNoSuchField":1} with its unknown key at byte 1 becomes a document whose failure
    // is reported at byte 30.
    const std::string text = before + bad.text.substr(1);
    M_AllKinds record;
    EXPECT_EQ(FromJson(record, M_AllKinds::ClassInfo, text), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(record),
              Expected("M_AllKinds", bad.problem, bad.path, bad.offset + static_cast<long long>(before.size()) - 1));
}

// Only the value table is used, because its documents all open with the object that the prefix
// replaces.
INSTANTIATE_TEST_SUITE_P(Values, JsonBadAfterARefusedNumber, ::testing::ValuesIn(kBadValues));

// What only an array refuses: a document that is no array of objects.
TEST(JsonBadArrays, AreRefusedAndChangeNothing) {
    // Problems that arise only when the target is an array, each with its full text after the
    // class name. A failure in the document's own type has no path and byte 0; in "[{},null]" byte
    // 4 is the 'n' of the refused element.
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
    // A fresh two-element array for each case, with element 0 filled, shows that a refused read
    // keeps both the size and the values.
    for (const auto &[text, problem] : documents) {
        // Only the first 20 bytes label the trace, so the deep-list case stays readable.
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
    // Calls the public functions on a class that the catalogue lists, so they find its class
    // information themselves.
    M_SysReject reject;
    reject.iSysCode = 5;
    // 16 is the document's exact length. Byte 12 is the opening quote of "5": the brace, the
    // quoted key and the colon fill bytes 0 to 11.
    EXPECT_EQ(MsgFromJson(reject, R"({"iSysCode":"5"})", 16), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(reject), "M_SysReject: expected an integer, found a string at iSysCode (byte 12)");
    // The refused read leaves the earlier value 5 in place.
    EXPECT_EQ(reject.iSysCode.value, 5);
    // A missing document is reported without the class prefix and without a byte.
    EXPECT_EQ(MsgFromJson(reject, nullptr, 0), kMsgJsonNoInput);
    EXPECT_EQ(LastError(reject), "no document given");
    // A negative size counts as no input, even with a valid document at the pointer.
    EXPECT_EQ(MsgFromJson(reject, "{}", -1), kMsgJsonNoInput);
    // The size counts, not a terminating zero.
    EXPECT_EQ(MsgFromJson(reject, R"({"iSysCode":7}xyz)", 14), 0) << LastError(reject);
    EXPECT_EQ(reject.iSysCode.value, 7);
    CStream stream;
    // A write failure goes to the thread's text; the object's own text still holds the read
    // failure from above.
    EXPECT_EQ(MsgToJson(reject, nullptr), kMsgJsonNoInput);
    EXPECT_EQ(ThreadError(), "no stream given");       // not the text of the failure before
    EXPECT_EQ(LastError(reject), "no document given"); // writing leaves the object as it was
    EXPECT_EQ(MsgToJson(reject, &stream), 0);
    // The second write appends to the stream, so the compact and the pretty forms follow each
    // other with no separator. The pretty form indents by two spaces.
    EXPECT_EQ(MsgToJson(reject, &stream, MsgJsonStyle::kPretty), 0); // appended
    EXPECT_EQ(StreamText(stream), "{\"iSysCode\":7}{\n  \"iSysCode\": 7\n}");

    // The array starts with one element, and the successful read below makes it two.
    M_SysReject_Array rejects(1);
    // 21 is the document's length. Byte 16 is the 1 of 1.5: "[{}," fills bytes 0 to 3 and
    // {"iSysCode": fills bytes 4 to 15.
    EXPECT_EQ(MsgFromJson(rejects, "[{},{\"iSysCode\":1.5}]", 21), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(rejects),
              "M_SysReject_Array: expected an integer, found a number with a fraction or exponent at [1].iSysCode "
              "(byte 16)");
    EXPECT_EQ(MsgFromJson(rejects, nullptr, 0), kMsgJsonNoInput);
    // The same document with 1 in place of 1.5, so it is two bytes shorter.
    EXPECT_EQ(MsgFromJson(rejects, "[{},{\"iSysCode\":1}]", 19), 0);
    ASSERT_EQ(rejects.GetSize(), 2);
    EXPECT_EQ(rejects[1].iSysCode.value, 1);
    EXPECT_EQ(MsgToJson(rejects, nullptr), kMsgJsonNoInput);
    EXPECT_EQ(ThreadError(), "no stream given");
    // The text is the one from the null-document read two calls earlier, which the failed write
    // did not replace.
    EXPECT_EQ(LastError(rejects), "no document given"); // the text of the last read, as it was

    // The test family is not in the catalogue.
    M_AllKinds kinds;
    // M_AllKinds is read elsewhere through an explicit class; the public functions, which look the
    // class up, refuse it.
    M_AllKinds_Array kindsArray(1);
    EXPECT_EQ(MsgFromJson(kinds, "{}", 2), kMsgJsonUnknownClass);
    EXPECT_EQ(LastError(kinds), "the object's class is not in the catalogue");
    EXPECT_EQ(MsgToJson(kinds, &stream), kMsgJsonUnknownClass);
    EXPECT_EQ(ThreadError(), "the object's class is not in the catalogue");
    EXPECT_EQ(MsgFromJson(kindsArray, "[]", 2), kMsgJsonUnknownClass);
    EXPECT_EQ(LastError(kindsArray), "the array's class is not in the catalogue");
    EXPECT_EQ(MsgToJson(kindsArray, &stream), kMsgJsonUnknownClass);
    // The refused read leaves the one element the array was built with.
    EXPECT_EQ(kindsArray.GetSize(), 1);
}

} // namespace

namespace {

// A raw control character is refused wherever it stands in a string, a
// value's or a key's, and whatever the alignment of the bytes around it: the
// reader scans long runs of a string 16 bytes at a time.
TEST(JsonControlCharacters, AreRefusedAnywhereInAString) {
    // Tries all 32 control characters, the zero byte among them, at each of 40 positions, so that
    // each position of a 16-byte scan block is tried whatever the alignment.
    for (int c = 0; c < 0x20; ++c) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string text(40, 'a');
            text[at] = static_cast<char>(c);
            SCOPED_TRACE(::testing::Message() << "character " << c << " at " << at);
            M_AllKinds record;
            // {"sTestCode":" is 14 bytes long, so the character at position at is reported at byte
            // 14 + at.
            EXPECT_EQ(FromJson(record, M_AllKinds::ClassInfo, R"({"sTestCode":")" + text + R"("})"),
                      kMsgJsonBadDocument);
            EXPECT_EQ(LastError(record),
                      "M_AllKinds: a control character in a string must be escaped at sTestCode (byte " +
                          std::to_string(14 + at) + ")");
            // In a key, {"iTestCount":1," comes first and is 17 bytes long. A key's failure
            // carries no path.
            EXPECT_EQ(FromJson(record, M_AllKinds::ClassInfo, R"({"iTestCount":1,")" + text + R"(":1})"),
                      kMsgJsonBadDocument);
            EXPECT_EQ(LastError(record), "M_AllKinds: a control character in a string must be escaped (byte " +
                                             std::to_string(17 + at) + ")");
        }
    }
}

// Unknown keys skipped on request: their values go by whole, however
// nested, and the known keys read as they would alone.
TEST(JsonIgnoreUnknownKeys, SkipsTheirValues) {
    const std::string document =
        R"({"iNew":1,"iTestCount":5,"mNew":{"a":[1,{"b":null,"c":[[],{}]}],"d":"\u00e9\ud834\udd1e"},)"
        R"("sTestCode":"x","maTestLeaves":[{"iLeafCount":1,"iLeafNew":[true,false]},{"xNew":{}}],)"
        R"("zNew":1e400,"yNew":[0e999,{"w":-1)" +
        std::string(400, '0') + R"(}],"mTestLeaf":{"new":"\u0000","iLeafCount":2},"":[]})";
    // The same document with every unknown key removed; the second leaf becomes {}.
    const std::string known =
        R"({"iTestCount":5,"sTestCode":"x","maTestLeaves":[{"iLeafCount":1},{}],"mTestLeaf":{"iLeafCount":2}})";
    // skipping starts filled and strict starts fresh, so equal dumps show that fields the document
    // does not name end up as in a fresh record.
    M_AllKinds strict, skipping;
    FillAllKinds(skipping);
    ASSERT_EQ(FromJson(strict, M_AllKinds::ClassInfo, known), 0) << LastError(strict);
    ASSERT_EQ(msgjson::Read(skipping, M_AllKinds::ClassInfo, document.data(), static_cast<int>(document.size()),
                            MsgJsonRead::kIgnoreUnknownKeys),
              0)
        << LastError(skipping);
    EXPECT_EQ(DumpText(skipping), DumpText(strict));
    // Strict unless asked.
    EXPECT_EQ(FromJson(skipping, M_AllKinds::ClassInfo, document), kMsgJsonBadDocument);
    EXPECT_EQ(LastError(skipping), R"(M_AllKinds: unknown key "iNew" in M_AllKinds (byte 1))");

    // An array's elements alike, and the public function.
    M_AllKinds_Array array;
    // The second element has only an unknown key and so reads as an empty element.
    const std::string elements = "[" + document + ",{\"new\":1}]";
    ASSERT_EQ(msgjson::ReadElements(array, M_AllKinds::ClassInfo, elements.data(), static_cast<int>(elements.size()),
                                    MsgJsonRead::kIgnoreUnknownKeys),
              0)
        << LastError(array);
    ASSERT_EQ(array.GetSize(), 2);
    // Element 0 must read exactly as the stripped document does alone.
    EXPECT_EQ(DumpText(array[0]), DumpText(strict));
    M_SysReject reject;
    const std::string reply = R"({"iSysCode":3,"sSysNewField":{"x":[1,2]}})";
    // The public function passes the flag on for a catalogue class.
    ASSERT_EQ(MsgFromJson(reject, reply.data(), static_cast<int>(reply.size()), MsgJsonRead::kIgnoreUnknownKeys), 0);
    EXPECT_EQ(reject.iSysCode.value, 3);
    M_SysReject_Array rejects;
    const std::string replies = "[" + reply + "]";
    // The same flag for an array through the public function.
    ASSERT_EQ(MsgFromJson(rejects, replies.data(), static_cast<int>(replies.size()), MsgJsonRead::kIgnoreUnknownKeys),
              0);
    ASSERT_EQ(rejects.GetSize(), 1);
    EXPECT_EQ(rejects[0].iSysCode.value, 3);
}

// Everything but an unknown key stays as strict: JSON, UTF-8, the known
// keys' types and repetitions, the depth.
TEST(JsonIgnoreUnknownKeys, StaysStrictAboutTheRest) {
    // Faults inside skipped values carry no path, while faults in known fields keep theirs. The
    // depth case fails at byte 71, the 64th bracket after the 8 bytes of {"xNew":.
    const std::vector<BadDocument> documents = {
        {R"({"xNew":[1,]})", "not a JSON value", "", 11},
        {R"({"xNew":{"a" 1}})", "expected ':' after the key", "", 13},
        {R"({"xNew":[1 2]})", "expected ',' or ']'", "", 11},
        {R"({"xNew":nul})", "not a JSON value", "", 11},
        {R"({"xNew":1.})", "expected digits after the decimal point", "", 10},
        {"{\"xNew\":[\"\xff\"]}", "the text is not valid UTF-8", "", 9},
        {"{\"xNew\":{\"\xc0\xaf\":1}}", "the key is not valid UTF-8", "", 9},
        {"{\"x\xff\":1}", "the key is not valid UTF-8", "", 1},
        {"{\"xNew\":\"a\x1c\"}", "a control character in a string must be escaped", "", 10},
        {"{\"xNew\":\"\\udc00\"}", "a \\u escape of half a surrogate pair", "", 9},
        {"{\"xNew\":[\"\\ud800\"]}", "a \\u escape of half a surrogate pair", "", 10},
        {R"({"iTestCount":1,"xNew":2,"iTestCount":3})", R"(repeated key "iTestCount")", "", 25},
        {R"({"xNew":2,"iTestCount":"3"})", "expected an integer, found a string", "iTestCount", 23},
        {R"({"mTestLeaf":{"xNew":[],"iLeafCount":true}})", "expected an integer, found a boolean",
         "mTestLeaf.iLeafCount", 37},
        {R"({"xNew":0e999,"dTestRate":1e400})", "the number is too large for a double", "dTestRate", 26},
        {"{\"xNew\":" + kDeepLists, "the document nests deeper than this reader goes", "", 71},
        {R"({"xNew":{}} x)", "text after the document", "", 12},
    };
    for (const BadDocument &bad : documents) {
        SCOPED_TRACE(bad.text.substr(0, 60));
        M_AllKinds record, before;
        FillAllKinds(record);
        FillAllKinds(before);
        // Each document is read with skipping on, into a filled record.
        EXPECT_EQ(msgjson::Read(record, M_AllKinds::ClassInfo, bad.text.data(), static_cast<int>(bad.text.size()),
                                MsgJsonRead::kIgnoreUnknownKeys),
                  kMsgJsonBadDocument);
        EXPECT_EQ(LastError(record), Expected("M_AllKinds", bad.problem, bad.path, bad.offset));
        // A refused read sets the same text for the thread as for the record.
        EXPECT_EQ(ThreadError(), LastError(record));
        // A refused document with skipped keys must also leave the record exactly as it was
        // filled.
        EXPECT_EQ(DumpText(record), DumpText(before));
    }
}

} // namespace
