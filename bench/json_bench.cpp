// The JSON road's cost for the filled equity option request (the EqStd
// object of msg_bench): MsgToJson into a stream kept across runs, and
// MsgFromJson into a fresh object (as Load/EqStd reads into one) and into one
// kept across runs. Each run reports the document's bytes, for MB/s.
//
// The options are those of every benchmark program (bench_support.h):
//   json_bench [Google Benchmark options] | --count=NAME [--times=N] | --list
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "MsgJson.h"
#include "bench_support.h"
#include "equity_request.h"

namespace {

struct Fixture {
    M_EqStd source;
    CStream document; // the source as JSON, made once
    CStream written;  // what ToJson writes, emptied each run
    M_EqStd reused;
};

void Check(bool ok, const char *what, CMsgBase &object) {
    if (ok) return;
    std::fprintf(stderr, "%s failed: %s\n", what, object.GetLastError().ToStr());
    std::exit(1);
}

void AddOperations() {
    auto f = std::make_shared<Fixture>();
    example::FillEqStd(f->source);
    Check(MsgToJson(f->source, &f->document) == 0, "MsgToJson", f->source);
    Check(MsgFromJson(f->reused, f->document.GetData(), f->document.GetSize()) == 0 && MsgEqual(f->reused, f->source),
          "MsgFromJson", f->reused);
    const long long size = f->document.GetSize();

    bench::Add(
        "ToJson/EqStd",
        [f] {
            f->written.Clear();
            benchmark::DoNotOptimize(MsgToJson(f->source, &f->written));
        },
        size);
    bench::Add(
        "FromJson/EqStd",
        [f] {
            M_EqStd target;
            benchmark::DoNotOptimize(MsgFromJson(target, f->document.GetData(), f->document.GetSize()));
        },
        size);
    bench::Add(
        "FromJsonReused/EqStd",
        [f] { benchmark::DoNotOptimize(MsgFromJson(f->reused, f->document.GetData(), f->document.GetSize())); }, size);
}

} // namespace

int main(int argc, char **argv) {
    AddOperations();
    return bench::Main(argc, argv);
}
