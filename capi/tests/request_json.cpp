// What the C++ library writes for the requests that the C# test builds
// through the C interface: two lines of JSON, the small request that the
// test fills by path (filled here with the classes themselves), and the
// example's whole request (examples/equity_request.h).
#include <cstdio>

#include "MsgJson.h"
#include "equity_request.h"

namespace {

void FillSmall(M_EqStd &request) {
    request.mOptStd.sOptRight = "CALL";
    request.mOptStd.dStrike = 100.0;
    request.mSensitivityB.bZorGreeksCalcYN = true;
    request.maUnderSpecB.SetSize(2);
    request.maUnderData.SetSize(2);
    for (int k = 0; k < 2; ++k) {
        request.maUnderSpecB[k].dBasePrice = 100.0 + 10.0 * k;
        request.maUnderSpecB[k].sCcy = "KRW";
        request.maUnderData[k].daCorrCoeff.Add(k == 0 ? 1.0 : 0.3);
        request.maUnderData[k].daCorrCoeff.Add(k == 1 ? 1.0 : 0.3);
        request.maUnderData[k].mQuantoB.dFxVol = 0.12;
    }
    request.mDcntCrv.mZorRateCrvB.sCcy = "EUR";
    request.mDcntCrv.mZorRateCrvB.iRateCrvId = 7;
    request.mOptSched.nEndDate = "20271215";
}

bool PrintJson(const CMsgBase &object) {
    CStream json;
    if (MsgToJson(object, &json) < 0) return false;
    std::printf("%s\n", json.GetData());
    return true;
}

} // namespace

int main() {
    M_EqStd small, whole;
    FillSmall(small);
    example::FillEqStd(whole);
    return PrintJson(small) && PrintJson(whole) ? 0 : 1;
}
