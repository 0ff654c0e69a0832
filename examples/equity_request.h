// The equity option request of the example, filled as the benchmark's
// agreed request: an option on two underlyings, each with volatility and
// dividend data, priced against a 40-point discount curve and two 40-point
// riskless curves (289 records, 957 values). The benchmark and the
// allocation-failure tests use it too.
#pragma once

#include <cstdio>
#include <string>

#include "eqoption/M_EqStd.h"

namespace example {

// The text YYYYMMDD of the 15th of the month m months after December 2026.
inline std::string Date(int m) {
    const int t = 2026 * 12 + 11 + m;
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d15", t / 12, t % 12 + 1);
    return text;
}

inline void FillTiv(M_Tiv &tiv, int m) {
    tiv.nDate = Date(m).c_str();
    tiv.sDateType = "M";
    tiv.sMatur = (std::to_string(m) + "M").c_str();
}

inline void FillCurve(M_RateCrvB &holder, const char *ccy, int id) {
    M_ZorRateCurveB &curve = holder.mZorRateCrvB;
    curve.sCcy = ccy;
    curve.iRateCrvId = id;
    curve.sInterpMethod = "LINEAR";
    curve.maRateCrvTenor.SetSize(40);
    for (int j = 0; j < 40; ++j) {
        M_RateCurveTenor &point = curve.maRateCrvTenor[j];
        point.sDayCntConv = "ACT/365";
        point.dRate = 0.0300 + 0.0005 * j;
        point.sRateType = "ZERO";
        FillTiv(point.mTivMatur, 3 * (j + 1));
        point.sCmpndFreq3 = "CONT";
    }
}

inline void FillEqStd(M_EqStd &request) {
    request.mOptStd.sOptRight = "CALL";
    request.mOptStd.dStrike = 100.0;
    request.mSensitivityB.bZorGreeksCalcYN = true;
    request.mSensitivityB.sCalcType = "ALL";
    request.maUnderSpecB.SetSize(2);
    request.maUnderData.SetSize(2);
    for (int k = 0; k < 2; ++k) {
        M_UnderSpecB &spec = request.maUnderSpecB[k];
        spec.dBasePrice = 100.0 + 10.0 * k;
        spec.sCcy = "KRW";
        spec.sPriCcy = "KRW";
        spec.sSecCcy = "USD";
        M_UnderData &data = request.maUnderData[k];
        for (int i = 0; i < 2; ++i) data.daCorrCoeff.Add(i == k ? 1.0 : 0.3);
        data.dCurrentPrice = 101.0 + 10.0 * k;
        data.mVolData.sVolSurfaceType = "LOCAL";
        data.mVolData.maVolSurface.SetSize(10);
        for (int i = 0; i < 10; ++i) {
            M_VolElmt &vol = data.mVolData.maVolSurface[i];
            vol.dVolatility = 0.20 + 0.01 * i;
            vol.nVolDate = Date(3 * (i + 1)).c_str();
            vol.dVolStrike = 80.0 + 5.0 * i;
        }
        data.mDivdData.sDivdType = "CASH";
        data.mDivdData.maDivdCrv.SetSize(4);
        for (int i = 0; i < 4; ++i) {
            data.mDivdData.maDivdCrv[i].dDividend = 1.0 + 0.25 * i;
            data.mDivdData.maDivdCrv[i].nDivdDate = Date(3 * (i + 1)).c_str();
        }
        data.mQuantoB.dCorrCoeff = 0.3;
        data.mQuantoB.dFxVol = 0.12;
    }
    request.mInstInfo.sBuySell = "BUY";
    request.mInstInfo.dNotional = 1000000000.0;
    request.mInstInfo.dCapitalPaymentRatio = 1.0;
    request.maRisklessCrv.SetSize(2);
    FillCurve(request.maRisklessCrv[0], "KRW", 2);
    FillCurve(request.maRisklessCrv[1], "USD", 3);
    FillCurve(request.mDcntCrv, "KRW", 1);
    request.mOptSched.nEndDate = Date(12).c_str();
    request.mOptSched.nStartDate = Date(0).c_str();
    request.mOptSched.nCalcDate = "20261213";
}

} // namespace example
