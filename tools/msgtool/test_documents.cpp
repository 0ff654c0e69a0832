// Writes the documents that msgtool's tests read, beside what the library
// itself makes of them: the filled equity option request, its list of
// underlyings, and a request with texts to escape and doubles whose shortest
// texts are tricky, each as JSON and as its Dump.
//   msgtool_test_documents DIRECTORY
#include <cstdio>
#include <limits>
#include <string>

#include "MsgJson.h"
#include "equity_request.h"

namespace {

bool Write(const std::string &path, const CStream &text) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(text.GetData(), 1, static_cast<std::size_t>(text.GetSize()), out) ==
                         static_cast<std::size_t>(text.GetSize());
    return std::fclose(out) == 0 && written;
}

template <class T>
bool WriteBoth(const std::string &directory, const char *name, const T &object) {
    CStream json, dump;
    if (MsgToJson(object, &json) < 0) return false;
    object.Dump(&dump);
    return Write(directory + "/" + name + ".json", json) && Write(directory + "/" + name + ".dump", dump);
}

void FillShapes(M_EqStd &request) {
    request.mOptStd.sOptRight = "caf\xc3\xa9 \"x\"\t\x01//";
    request.mOptStd.dStrike = 1e300;
    request.mSensitivityB.bZorGreeksCalcYN = false;
    request.maUnderData.SetSize(3);
    const double inf = std::numeric_limits<double>::infinity();
    for (double value : {0.1, 5e-324, -0.0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 0.1 + 0.2, 100.0})
        request.maUnderData[0].daCorrCoeff.Add(value);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: msgtool_test_documents DIRECTORY\n");
        return 2;
    }
    M_EqStd request;
    example::FillEqStd(request);
    M_EqStd shapes;
    FillShapes(shapes);
    if (!WriteBoth(argv[1], "eqstd", request) || !WriteBoth(argv[1], "underspecb", request.maUnderSpecB) ||
        !WriteBoth(argv[1], "shapes", shapes)) {
        std::fprintf(stderr, "cannot write the documents into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
