// One double set and read through the C interface by field path, beside the
// same through the C++ member, on the filled equity option request (the
// EqStd object of msg_bench): a short path (mOptStd.dStrike) and one through
// lists (maUnderData[1].mVolData.maVolSurface[9].dVolatility). The path is
// read against the field tables on every call.
//
// The options are those of every benchmark program (bench_support.h):
//   capi_bench [Google Benchmark options] | --count=NAME [--times=N] | --list
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MsgJson.h"
#include "bench_support.h"
#include "equity_request.h"
#include "msglib_c.h"

namespace {

constexpr char kShort[] = "mOptStd.dStrike";
constexpr char kDeep[] = "maUnderData[1].mVolData.maVolSurface[9].dVolatility";

struct Fixture {
    M_EqStd request;
    msglib_c_object *handle = nullptr;
    double value = 1.0;
    ~Fixture() { msglib_c_free(handle); }
};

void Check(int code, const char *what) {
    if (code == MSGLIB_C_OK) return;
    char text[512];
    msglib_c_last_error(text, sizeof text, nullptr);
    std::fprintf(stderr, "%s failed: %s\n", what, text);
    std::exit(1);
}

void AddOperations() {
    auto f = std::make_shared<Fixture>();
    example::FillEqStd(f->request);
    // The same request in the C interface's object, by way of JSON.
    Check(msglib_c_new("M_EqStd", &f->handle), "msglib_c_new");
    CStream json;
    if (MsgToJson(f->request, &json) < 0) std::exit(1);
    Check(msglib_c_from_json(f->handle, json.GetData(), json.GetSize(), 0), "msglib_c_from_json");
    double check = 0;
    Check(msglib_c_get_double(f->handle, kDeep, &check), "msglib_c_get_double");
    if (check != f->request.maUnderData[1].mVolData.maVolSurface[9].dVolatility.value) std::exit(1);

    bench::Add("SetDouble/CppMember/Short", [f] {
        f->request.mOptStd.dStrike = f->value;
        benchmark::ClobberMemory();
    });
    bench::Add("GetDouble/CppMember/Short", [f] { benchmark::DoNotOptimize(f->request.mOptStd.dStrike.value); });
    bench::Add("SetDouble/CppMember/Deep", [f] {
        f->request.maUnderData[1].mVolData.maVolSurface[9].dVolatility = f->value;
        benchmark::ClobberMemory();
    });
    bench::Add("GetDouble/CppMember/Deep",
               [f] { benchmark::DoNotOptimize(f->request.maUnderData[1].mVolData.maVolSurface[9].dVolatility.value); });
    bench::Add("SetDouble/CPath/Short",
               [f] { benchmark::DoNotOptimize(msglib_c_set_double(f->handle, kShort, f->value)); });
    bench::Add("GetDouble/CPath/Short", [f] {
        double v;
        benchmark::DoNotOptimize(msglib_c_get_double(f->handle, kShort, &v));
        benchmark::DoNotOptimize(v);
    });
    bench::Add("SetDouble/CPath/Deep",
               [f] { benchmark::DoNotOptimize(msglib_c_set_double(f->handle, kDeep, f->value)); });
    bench::Add("GetDouble/CPath/Deep", [f] {
        double v;
        benchmark::DoNotOptimize(msglib_c_get_double(f->handle, kDeep, &v));
        benchmark::DoNotOptimize(v);
    });
}

} // namespace

int main(int argc, char **argv) {
    AddOperations();
    return bench::Main(argc, argv);
}
