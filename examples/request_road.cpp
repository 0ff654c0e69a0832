// The road of one request: build an equity option request as a typed object,
// turn it into a generic message for the pricing service, read the service's
// valuation reply and a rejection back into typed objects, and dump them.
#include <cstdio>
#include <memory>
#include <string>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "equity_request.h"
#include "irleg/M_IrNoteVanilla.h"
#include "market/M_SysReject.h"
#include "market/M_ValOut.h"

namespace {

void Print(const CMsgBase &object) {
    CStream stream;
    object.Dump(&stream);
    std::printf("%s\n", stream.GetData());
}

std::string DumpText(const CMsgBase &object) {
    CStream stream;
    object.Dump(&stream);
    return stream.GetData();
}

// The valuation reply as the service sends it: the term data and the totals
// with their Greeks.
std::unique_ptr<CMsg> ValuationReply() {
    auto reply = std::make_unique<CMsg>(3470);
    auto *term = new CMsg(3466);
    term->SetValue(842, 0.0215);
    reply->SetValue(4516, term);
    auto *total = new CMsg(3468);
    total->SetValue(850, 12.3456);
    total->SetValue(1044, 0.42);
    auto *greeks = new CMsg(3463);
    greeks->SetValue(612, 0.55);
    greeks->SetValue(612, 0.31);
    greeks->SetValue(615, -0.012);
    total->SetValue(4511, greeks);
    reply->SetValue(4518, total);
    return reply;
}

} // namespace

int main() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); // the dump's line feeds, unchanged
#endif
    // 1. The request: option terms and schedule, two underlyings, riskless
    //    and discount curves, instrument block and Greeks switches.
    M_EqStd request;
    example::FillEqStd(request);

    // 2. The generic message for the service.
    std::unique_ptr<CMsg> msg(request.ToMsg());
    if (!msg) {
        std::printf("ToMsg failed: %s\n", request.GetLastError().ToStr());
        return 1;
    }
    // What the service would read from it: the same request.
    M_EqStd received;
    if (int r = received.Load(msg.get()); r < 0) {
        std::printf("Load failed (%d): %s\n", r, received.GetLastError().ToStr());
        return 1;
    }
    std::printf("%s as a generic message: number %d; read back, it dumps %s\n", request.Repr().ToStr(),
                msg->GetSelfNum(), DumpText(received) == DumpText(request) ? "the same" : "differently");

    // 3. The service's valuation reply.
    std::unique_ptr<CMsg> reply = ValuationReply();
    M_ValOut valuation;
    if (int r = valuation.Load(reply.get()); r < 0) {
        std::printf("Load failed (%d): %s\n", r, valuation.GetLastError().ToStr());
        return 1;
    }
    std::printf("\nThe valuation: present value %.4f, delta of the first underlying %.2f\n",
                valuation.mTotalVal.dPv.value, valuation.mTotalVal.mGreeksVal.daDelta.GetAt(0));
    Print(valuation);

    // 4. Or the service rejects the request.
    CMsg rejection(10);
    rejection.SetValue(6, 5);
    rejection.SetValue(7, "bad input");
    rejection.SetValue(8, msg->GetSelfNum());
    M_SysReject reject;
    if (int r = reject.Load(&rejection); r < 0) {
        std::printf("Load failed (%d): %s\n", r, reject.GetLastError().ToStr());
        return 1;
    }
    std::printf("\nThe rejection of message %d: code %d, \"%s\"\n", reject.iSysRefMsgNo.value, reject.iSysCode.value,
                reject.sSysReasonText.ToStr());
    Print(reject);

    // 5. A second road: the plain vanilla interest-rate note, built, turned
    //    into a generic message and read back.
    M_IrNoteVanilla note;
    note.bDiffSensYN = false;
    note.mIrParam.nCalcDate = "20261213";
    note.mIrNotionalInfo.sCcy = "EUR";
    note.mIrNotionalInfo.dNotionAmt = 5e6;
    note.mIrVanilla.sDayCntConv = "ACT360";
    note.mIrVanilla.dFixedRate = 0.0275;
    note.mIrVanilla.sPayRcvSect = "P";
    note.mIrVanilla.maIrCpnSchedule.SetSize(2);
    std::unique_ptr<CMsg> noteMsg(note.ToMsg());
    M_IrNoteVanilla noteBack;
    if (!noteMsg || noteBack.Load(noteMsg.get()) < 0) {
        std::printf("the note's round trip failed: %s\n", noteBack.GetLastError().ToStr());
        return 1;
    }
    std::printf("\nThe plain vanilla note after ToMsg and Load:\n");
    Print(noteBack);

    // A reply of one type never loads into the class of another.
    M_ValOut wrong;
    const int r = wrong.Load(&rejection);
    std::printf("\nA rejection read as a valuation: %d, \"%s\"\n", r, wrong.GetLastError().ToStr());
    return 0;
}
