// What the JSON tests share: an object's JSON as a string, written and read
// through the class the caller names (the test family is not in the
// catalogue), and the JSON of the filled record of the test family.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "MsgCatalogAccess.h"
#include "MsgJsonEngine.h"
#include "all_kinds_record.h"
#include "kinds/kinds.h"
#include "test_support.h"

namespace {

// The failure text of this thread's last JSON function that failed.
inline std::string ThreadError() { return MsgJsonLastError(); }

inline std::string StreamText(const CStream &stream) {
    return std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
}

// The object as JSON; a failure to write fails the test.
inline std::string ToJson(const CMsgBase &object, const MsgClassInfo &info,
                          MsgJsonStyle style = MsgJsonStyle::kCompact) {
    CStream stream;
    const int r = msgjson::Write(object, info, &stream, style);
    EXPECT_EQ(r, 0) << ThreadError();
    return StreamText(stream);
}

inline std::string ToJson(const CMsgPtrArray &array, const MsgClassInfo &element,
                          MsgJsonStyle style = MsgJsonStyle::kCompact) {
    CStream stream;
    const int r = msgjson::WriteElements(array, element, &stream, style);
    EXPECT_EQ(r, 0) << ThreadError();
    return StreamText(stream);
}

inline int FromJson(CMsgBase &object, const MsgClassInfo &info, const std::string &text) {
    return msgjson::Read(object, info, text.data(), static_cast<int>(text.size()));
}

inline int FromJson(CMsgPtrArray &array, const MsgClassInfo &element, const std::string &text) {
    return msgjson::ReadElements(array, element, text.data(), static_cast<int>(text.size()));
}

// That record as the writer must write it.
inline const std::string kAllKindsJson =
    R"({"iTestCount":-2147483648,"dTestRate":0.1,"sTestCode":"a \"code\"\n)"
    "\xc3\xa9"
    R"(","nTestDate":"20261213","bTestFlagYN":false,"iaTestCounts":[0,2147483647,-7],)"
    R"("daTestRates":[1e+21,-0.0,5e-324],"mTestLeaf":{"iLeafCount":7},)"
    R"("maTestLeaves":[{"iLeafCount":1},{},{"iLeafCount":3}],"maTestPeriod":[{"nStartDate":"20270101"}],)"
    R"("dExactlyTwentyChars1":100,"iLongerThanTwentyChars":42})";

} // namespace
