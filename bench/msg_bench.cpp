// What users pay for the library: time, heap allocations and bytes per call of
// ToMsg, Load, the round trip (into a fresh and into a reused object), Copy,
// Dump, construction and Grow, for the three objects that every measurement
// of this library and of its alternatives fills alike (a small record, a
// filled equity option request and a 20x20 volatility surface), and ToMsg of
// 10,000 doubles under one tag.
//
//   msg_bench [Google Benchmark options]   timed runs
//   msg_bench --count=NAME [--times=N]     runs the operation NAME N times with
//                                          callgrind collecting (when run under
//                                          valgrind --tool=callgrind
//                                          --collect-atstart=no) and prints its
//                                          allocations per run
//   msg_bench --list                       the operations' names
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "equity_request.h"
#include "market/M_SysReject.h"
#include "market/M_ZorVolSurface.h"

namespace {

// Allocations of the whole program are counted; each measurement reads the
// difference over its loop.
struct Counts {
    long long allocations = 0;
    long long bytes = 0;
};
Counts g_counts;

} // namespace

void *operator new(std::size_t size) {
    ++g_counts.allocations;
    g_counts.bytes += static_cast<long long>(size);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    ++g_counts.allocations;
    g_counts.bytes += static_cast<long long>(size);
    return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

// ------------------------------------------------------------ the objects

void FillReject(M_SysReject &reject) {
    reject.iSysCode = 5;
    reject.sSysReasonText = "bad input";
    reject.iSysRefMsgNo = 3540;
}

void FillSurface(M_ZorVolSurface &surface) {
    surface.iVolCrvId = 7;
    surface.maZorVolSfcElmt.SetSize(400);
    for (int t = 0; t < 20; ++t) {
        for (int s = 0; s < 20; ++s) {
            M_ZorVolSurfaceElmt &point = surface.maZorVolSfcElmt[20 * t + s];
            point.dVol = 0.15 + 0.002 * t + 0.001 * s;
            example::FillTiv(point.mTivMatur, 3 * (t + 1));
            point.dStrike = 60.0 + 4.0 * s;
        }
    }
}

// An underlying's data whose correlation list holds 10,000 doubles, all
// written under one tag.
void FillLongList(M_UnderData &data) {
    for (int i = 0; i < 10000; ++i) data.daCorrCoeff.Add(0.5 + 0.0001 * i);
}

// Message objects and values of an object, counted by walking it through its
// field tables: a value is a set scalar field or an element of a value list.
struct Totals {
    long long records = 0;
    long long values = 0;
};

void Count(const CMsgBase &object, const MsgClassInfo &info, Totals &totals) {
    ++totals.records;
    const char *fields = reinterpret_cast<const char *>(&object);
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        const void *member = fields + field.offset;
        switch (field.kind) {
        case FieldKind::Int: totals.values += static_cast<const CInt *>(member)->isSet; break;
        case FieldKind::Dbl: totals.values += static_cast<const CDbl *>(member)->isSet; break;
        case FieldKind::Str: totals.values += static_cast<const CString *>(member)->IsValid(); break;
        case FieldKind::Date: totals.values += static_cast<const CDate *>(member)->isSet; break;
        case FieldKind::Bool: totals.values += static_cast<const CBool *>(member)->isSet; break;
        case FieldKind::IntArray: totals.values += static_cast<const CIntArray *>(member)->GetSize(); break;
        case FieldKind::DblArray: totals.values += static_cast<const CDblArray *>(member)->GetSize(); break;
        case FieldKind::Msg: Count(*static_cast<const CMsgBase *>(member), *field.member, totals); break;
        case FieldKind::MsgArray: {
            const auto &array = *static_cast<const CMsgPtrArray *>(member);
            for (int k = 0; k < array.GetSize(); ++k) Count(*array.GetAt(k), *field.member, totals);
            break;
        }
        }
    }
}

// ------------------------------------------------------------ the operations

struct Operation {
    std::string name;
    std::function<void()> run;
};

std::vector<Operation> &Operations() {
    static std::vector<Operation> operations;
    return operations;
}

void Add(std::string name, std::function<void()> run) { Operations().push_back({std::move(name), std::move(run)}); }

// What the operations of one object work on, made once.
template <class T>
struct Fixture {
    T source;
    std::unique_ptr<CMsg> msg;
    T reused;
    CStream stream;
};

template <class T, class Array>
void AddObject(const std::string &label, void (*fill)(T &), long long records, long long values) {
    auto f = std::make_shared<Fixture<T>>();
    fill(f->source);
    Totals totals;
    Count(f->source, T::ClassInfo, totals);
    if (totals.records != records || totals.values != values) {
        std::fprintf(stderr, "%s holds %lld records and %lld values, not the agreed %lld and %lld\n", label.c_str(),
                     totals.records, totals.values, records, values);
        std::exit(1);
    }
    f->msg.reset(f->source.ToMsg());
    f->reused.Load(f->msg.get());
    Add("ToMsg/" + label, [f] {
        std::unique_ptr<CMsg> msg(f->source.ToMsg());
        benchmark::DoNotOptimize(msg.get());
    });
    Add("Load/" + label, [f] {
        T target;
        benchmark::DoNotOptimize(target.Load(f->msg.get()));
    });
    Add("RoundTrip/" + label, [f] {
        std::unique_ptr<CMsg> msg(f->source.ToMsg());
        T target;
        benchmark::DoNotOptimize(target.Load(msg.get()));
    });
    Add("RoundTripReused/" + label, [f] {
        std::unique_ptr<CMsg> msg(f->source.ToMsg());
        benchmark::DoNotOptimize(f->reused.Load(msg.get()));
    });
    Add("Copy/" + label, [f] {
        T target;
        target.Copy(f->source);
        benchmark::DoNotOptimize(&target);
    });
    Add("Dump/" + label, [f] {
        f->stream.Clear();
        f->source.Dump(&f->stream);
        benchmark::DoNotOptimize(f->stream.GetData());
    });
    Add("Construct/" + label, [] {
        T object;
        benchmark::DoNotOptimize(&object);
    });
    Add("Grow10000/" + label, [] {
        Array array;
        for (int i = 0; i < 10000; ++i) array.Grow();
        benchmark::DoNotOptimize(array.GetSize());
    });
}

void AddOperations() {
    AddObject<M_SysReject, M_SysReject_Array>("SysReject", FillReject, 1, 3);
    AddObject<M_EqStd, M_EqStd_Array>("EqStd", example::FillEqStd, 289, 957);
    AddObject<M_ZorVolSurface, M_ZorVolSurface_Array>("VolSurface20x20", FillSurface, 801, 2001);
    auto data = std::make_shared<M_UnderData>();
    FillLongList(*data);
    Add("ToMsg10000Doubles", [data] {
        std::unique_ptr<CMsg> msg(data->ToMsg());
        benchmark::DoNotOptimize(msg.get());
    });
}

// Kept out of line so that callgrind's collection covers exactly the runs.
[[gnu::noinline]] void CountedRuns(const Operation &operation, long long times) {
    CALLGRIND_TOGGLE_COLLECT;
    for (long long i = 0; i < times; ++i) operation.run();
    CALLGRIND_TOGGLE_COLLECT;
}

int CountOne(const std::string &name, long long times) {
    for (const Operation &operation : Operations()) {
        if (operation.name != name) continue;
        operation.run(); // warms up: the stream and the caches reach their size
        const Counts start = g_counts;
        CountedRuns(operation, times);
        std::printf("%s: %lld runs, %.1f allocations and %.0f bytes per run\n", name.c_str(), times,
                    static_cast<double>(g_counts.allocations - start.allocations) / static_cast<double>(times),
                    static_cast<double>(g_counts.bytes - start.bytes) / static_cast<double>(times));
        return 0;
    }
    std::fprintf(stderr, "no operation %s\n", name.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    AddOperations();
    std::string count;
    long long times = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--count=", 8) == 0)
            count = argv[i] + 8;
        else if (std::strncmp(argv[i], "--times=", 8) == 0)
            times = std::atoll(argv[i] + 8);
        else if (std::strcmp(argv[i], "--list") == 0) {
            for (const Operation &operation : Operations()) std::printf("%s\n", operation.name.c_str());
            return 0;
        }
    }
    if (!count.empty()) return CountOne(count, times > 0 ? times : 1);

    for (const Operation &operation : Operations()) {
        benchmark::RegisterBenchmark(operation.name.c_str(), [&operation](benchmark::State &state) {
            const Counts start = g_counts;
            for (auto _ : state) operation.run();
            const double n = static_cast<double>(state.iterations());
            if (n == 0) return;
            state.counters["allocs"] = static_cast<double>(g_counts.allocations - start.allocations) / n;
            state.counters["bytes"] = static_cast<double>(g_counts.bytes - start.bytes) / n;
        });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
