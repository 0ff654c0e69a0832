// The equity option request of the example: an option on two underlyings,
// each with volatility and dividend data, priced against a 40-point discount
// curve and two 40-point riskless curves (289 records in all). The benchmark
// measures the same request.
#pragma once

#include "eqoption/M_EqStd.h"

namespace example {

inline void FillCurve(M_RateCrvB &holder, int points, int id) {
    M_ZorRateCurveB &curve = holder.mZorRateCrvB;
    curve.sCcy = "EUR";
    curve.iRateCrvId = id;
    curve.sInterpMethod = "LINEAR";
    curve.maRateCrvTenor.SetSize(points);
    for (int i = 0; i < points; ++i) {
        M_RateCurveTenor &point = curve.maRateCrvTenor[i];
        point.sDayCntConv = "ACT365";
        point.dRate = 0.02 + 0.0001 * i;
        point.sRateType = "ZERO";
        point.sCmpndFreq3 = "A";
        point.mTivMatur.nDate = "20270101";
        point.mTivMatur.sDateType = "D";
        point.mTivMatur.sMatur = "3M";
    }
}

// Two underlyings each with volatility and dividend data, a 40-point
// discount curve and two 40-point riskless curves: 289 records.
inline void FillEqStd(M_EqStd &request) {
    request.mOptStd.sOptRight = "C";
    request.mOptStd.dStrike = 100.0;
    request.mSensitivityB.bZorGreeksCalcYN = true;
    request.mSensitivityB.sCalcType = "ALL";
    request.maUnderSpecB.SetSize(2);
    request.maUnderData.SetSize(2);
    for (int u = 0; u < 2; ++u) {
        M_UnderSpecB &spec = request.maUnderSpecB[u];
        spec.dBasePrice = 100.0 + u;
        spec.sCcy = "EUR";
        M_UnderData &data = request.maUnderData[u];
        data.dCurrentPrice = 101.0 + u;
        data.daCorrCoeff.Add(1.0);
        data.daCorrCoeff.Add(0.5);
        data.mVolData.sVolSurfaceType = "FLAT";
        data.mVolData.maVolSurface.SetSize(10);
        for (int i = 0; i < 10; ++i) {
            M_VolElmt &vol = data.mVolData.maVolSurface[i];
            vol.dVolatility = 0.2 + 0.01 * i;
            vol.nVolDate = "20270101";
            vol.dVolStrike = 90.0 + i;
        }
        data.mDivdData.sDivdType = "CASH";
        data.mDivdData.maDivdCrv.SetSize(4);
        for (int i = 0; i < 4; ++i) {
            data.mDivdData.maDivdCrv[i].dDividend = 1.5;
            data.mDivdData.maDivdCrv[i].nDivdDate = "20270301";
        }
        data.mQuantoB.dCorrCoeff = 0.3;
        data.mQuantoB.dFxVol = 0.1;
    }
    request.mInstInfo.sBuySell = "B";
    request.mInstInfo.dNotional = 1e6;
    request.mInstInfo.dCapitalPaymentRatio = 1.0;
    request.maRisklessCrv.SetSize(2);
    FillCurve(request.maRisklessCrv[0], 40, 1);
    FillCurve(request.maRisklessCrv[1], 40, 2);
    FillCurve(request.mDcntCrv, 40, 3);
    request.mOptSched.nCalcDate = "20261213";
    request.mOptSched.nStartDate = "20261215";
    request.mOptSched.nEndDate = "20271215";
}

} // namespace example
