// A client of the installed library: builds a request, turns it into a
// generic message and back, and catches the CException that an array's
// operator[] throws across the library's boundary. With the add-on
// msglib_json: the same request to JSON and back, found by its class name.
#include <cstdio>
#include <cstring>
#include <memory>

#include "MsgJson.h"
#include "eqoption/M_EqStd.h"

namespace {

// The request as JSON, read back into a new object of the class of that
// name; its list of underlyings alone as a JSON array; and a bad document's
// failure text.
bool JsonRoundTrip(M_EqStd &request) {
    CStream json;
    std::unique_ptr<CMsgBase> copy(MsgNew("M_EqStd"));
    if (MsgToJson(request, &json) < 0 || !copy || MsgFromJson(*copy, json.GetData(), json.GetSize()) < 0 ||
        !MsgEqual(request, *copy)) {
        std::printf("JSON round trip failed: %s\n", copy ? MsgJsonLastError() : "no class M_EqStd");
        return false;
    }
    std::printf("as JSON: %s\n", json.GetData());

    CStream elements;
    M_UnderSpecB_Array underlyings;
    if (MsgToJson(request.maUnderSpecB, &elements) < 0 ||
        MsgFromJson(underlyings, elements.GetData(), elements.GetSize()) < 0 || underlyings.GetSize() != 2) {
        std::printf("JSON round trip of the array failed: %s\n", MsgJsonLastError());
        return false;
    }
    std::printf("the underlyings as JSON: %s\n", elements.GetData());

    const char bad[] = R"({"mOptStd":{"dStrike":"100"}})";
    const int code = MsgFromJson(*copy, bad, static_cast<int>(sizeof bad - 1));
    std::printf("a bad document: %d, %s\n", code, copy->GetLastError().ToStr());
    return code == kMsgJsonBadDocument && MsgEqual(request, *copy);
}

} // namespace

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
    if (!JsonRoundTrip(request)) return 1;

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
