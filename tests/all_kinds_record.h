// A filled record of the test family with a field of every kind, which the
// catalogue's tests and the JSON tests share.
#pragma once

#include "kinds/kinds.h"

namespace {

// A record with every field set: lists of three, a list element with
// nothing set, texts that need escapes and texts beyond ASCII.
inline void FillAllKinds(M_AllKinds &r) {
    r.iTestCount = -2147483647 - 1;
    r.dTestRate = 0.1;
    r.sTestCode = "a \"code\"\n\xc3\xa9";
    r.nTestDate = "20261213";
    r.bTestFlagYN = false;
    r.iaTestCounts.Add(0);
    r.iaTestCounts.Add(2147483647);
    r.iaTestCounts.Add(-7);
    r.daTestRates.Add(1e21);
    r.daTestRates.Add(-0.0);
    r.daTestRates.Add(5e-324);
    r.mTestLeaf.iLeafCount = 7;
    r.maTestLeaves.SetSize(3);
    r.maTestLeaves[0].iLeafCount = 1;
    r.maTestLeaves[2].iLeafCount = 3;
    r.maTestPeriod.SetSize(1);
    r.maTestPeriod[0].nStartDate = "20270101";
    r.dExactlyTwentyChars1 = 100.0;
    r.iLongerThanTwentyChars = 42;
}

} // namespace
