// The road of one request: build typed objects, turn them into a generic
// message, read it back into fresh objects, dump them, and read a rejection
// reply from the service.
#include <cstdio>
#include <memory>

#include "market/M_InstInfo.h"
#include "market/M_SeriesSched.h"
#include "market/M_SysReject.h"

namespace {

void Print(const CMsgBase &object) {
    CStream stream;
    object.Dump(&stream);
    std::printf("%s\n", stream.GetData());
}

// Builds the generic message of one object and loads it into a fresh one.
template <class T>
bool RoundTrip(T &source, T &target) {
    std::unique_ptr<CMsg> msg(source.ToMsg());
    if (!msg) {
        std::printf("ToMsg failed: %s\n", source.GetLastError().ToStr());
        return false;
    }
    if (int r = target.Load(msg.get()); r < 0) {
        std::printf("Load failed (%d): %s\n", r, target.GetLastError().ToStr());
        return false;
    }
    return true;
}

} // namespace

int main() {
    // A request block: the instrument data of a pricing request.
    M_InstInfo inst;
    inst.sBuySell = "B";
    inst.dNotional = 1000000.0;
    inst.dCapitalPaymentRatio = 1.0;

    // The schedule of an FX forward series, with two terms.
    M_SeriesSched sched;
    sched.nCalcDate = "20261213";
    sched.nStartDate = "20261215";
    sched.nEndDate = "20270615";
    for (const char *end : {"20270315", "20270615"}) {
        if (sched.maTrmPeriod.Grow() < 0) return 1;
        M_Period &term = sched.maTrmPeriod[sched.maTrmPeriod.GetSize() - 1];
        term.nStartDate = sched.maTrmPeriod.GetSize() == 1 ? "20261215" : "20270315";
        term.nEndDate = end;
    }

    M_InstInfo instBack;
    M_SeriesSched schedBack;
    if (!RoundTrip(inst, instBack) || !RoundTrip(sched, schedBack)) return 1;
    std::printf("Request blocks after ToMsg and Load into fresh objects:\n");
    Print(instBack);
    Print(schedBack);

    // The service rejects a request: its reply arrives as a generic message.
    CMsg reply(10);
    reply.SetValue(6, 5);
    reply.SetValue(7, "bad input");
    reply.SetValue(8, 3540);
    M_SysReject reject;
    if (int r = reject.Load(&reply); r < 0) {
        std::printf("Load failed (%d): %s\n", r, reject.GetLastError().ToStr());
        return 1;
    }
    std::printf("\nThe service's reply, %s: code %d, \"%s\", about message %d\n", reject.Repr().ToStr(),
                reject.iSysCode.value, reject.sSysReasonText.ToStr(), reject.iSysRefMsgNo.value);
    Print(reject);
    return 0;
}
