// A client of the installed library: builds a request, turns it into a
// generic message and back, and catches the CException that an array's
// operator[] throws across the library's boundary.
#include <cstdio>
#include <cstring>
#include <memory>

#include "eqoption/M_EqStd.h"

int main() {
    M_EqStd request;
    request.mOptStd.sOptRight = "C";
    request.mOptStd.dStrike = 100.0;
    request.maUnderSpecB.SetSize(2);
    request.maUnderSpecB[1].dBasePrice = 101.5;

    std::unique_ptr<CMsg> msg(request.ToMsg());
    M_EqStd received;
    if (!msg || received.Load(msg.get()) < 0) {
        std::printf("round trip failed: %s\n", received.GetLastError().ToStr());
        return 1;
    }
    std::printf("message %d, strike %.1f, second base price %.1f\n", msg->GetSelfNum(), received.mOptStd.dStrike.value,
                received.maUnderSpecB[1].dBasePrice.value);

    // The library reports an index out of range by throwing; the client's
    // catch must see it, with its code and text.
    const char *expected = "M_UnderSpecB_Array::[] out of index (0 <= 2 < 2)";
    try {
        received.maUnderSpecB[2].dBasePrice = 0.0;
    } catch (const CException &e) {
        std::printf("caught CException %d: %s\n", e.GetCode(), e.GetText());
        if (e.GetCode() != -27 || std::strcmp(e.GetText(), expected) != 0) {
            std::printf("expected -27: %s\n", expected);
            return 1;
        }
        return 0;
    }
    std::printf("operator[] out of range did not throw\n");
    return 1;
}
