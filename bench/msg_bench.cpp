// What users pay for the library: time, heap allocations and bytes per call of
// ToMsg, Load, the round trip, Copy, Dump, construction and Grow, for a small
// record, a filled equity option request and a 20x20 volatility surface.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "equity_request.h"
#include "market/M_SysReject.h"
#include "market/M_ZorVolSurface.h"

namespace {

// Allocations of the whole program are counted; each benchmark reads the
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

// Reports allocations and bytes per iteration as counters.
class AllocationCounter {
public:
    explicit AllocationCounter(benchmark::State &state) : m_state(state), m_start(g_counts) {}
    ~AllocationCounter() {
        const double n = static_cast<double>(m_state.iterations());
        if (n == 0) return;
        m_state.counters["allocs"] = static_cast<double>(g_counts.allocations - m_start.allocations) / n;
        m_state.counters["bytes"] = static_cast<double>(g_counts.bytes - m_start.bytes) / n;
    }

private:
    benchmark::State &m_state;
    Counts m_start;
};

void FillReject(M_SysReject &reject) {
    reject.iSysCode = 5;
    reject.sSysReasonText = "bad input";
    reject.iSysRefMsgNo = 3540;
}

void FillSurface(M_ZorVolSurface &surface) {
    surface.iVolCrvId = 7;
    surface.maZorVolSfcElmt.SetSize(400);
    for (int i = 0; i < 400; ++i) {
        M_ZorVolSurfaceElmt &point = surface.maZorVolSfcElmt[i];
        point.dVol = 0.2 + 0.001 * i;
        point.dStrike = 80.0 + i % 20;
        point.mTivMatur.sMatur = "1Y";
        point.mTivMatur.sDateType = "T";
    }
}

template <class T, void (*Fill)(T &)>
void BM_ToMsg(benchmark::State &state) {
    T object;
    Fill(object);
    AllocationCounter counter(state);
    for (auto _ : state) {
        std::unique_ptr<CMsg> msg(object.ToMsg());
        benchmark::DoNotOptimize(msg.get());
    }
}

template <class T, void (*Fill)(T &)>
void BM_Load(benchmark::State &state) {
    T source;
    Fill(source);
    std::unique_ptr<CMsg> msg(source.ToMsg());
    AllocationCounter counter(state);
    for (auto _ : state) {
        T target;
        benchmark::DoNotOptimize(target.Load(msg.get()));
    }
}

template <class T, void (*Fill)(T &)>
void BM_RoundTrip(benchmark::State &state) {
    T source;
    Fill(source);
    AllocationCounter counter(state);
    for (auto _ : state) {
        std::unique_ptr<CMsg> msg(source.ToMsg());
        T target;
        benchmark::DoNotOptimize(target.Load(msg.get()));
    }
}

template <class T, void (*Fill)(T &)>
void BM_Copy(benchmark::State &state) {
    T source;
    Fill(source);
    AllocationCounter counter(state);
    for (auto _ : state) {
        T target;
        target.Copy(source);
        benchmark::DoNotOptimize(&target);
    }
}

template <class T, void (*Fill)(T &)>
void BM_Dump(benchmark::State &state) {
    T object;
    Fill(object);
    CStream stream;
    AllocationCounter counter(state);
    for (auto _ : state) {
        stream.Clear();
        object.Dump(&stream);
        benchmark::DoNotOptimize(stream.GetData());
    }
}

template <class T, void (*Fill)(T &)>
void BM_Construct(benchmark::State &state) {
    AllocationCounter counter(state);
    for (auto _ : state) {
        T object;
        benchmark::DoNotOptimize(&object);
    }
}

template <class A>
void BM_Grow10000(benchmark::State &state) {
    AllocationCounter counter(state);
    for (auto _ : state) {
        A array;
        for (int i = 0; i < 10000; ++i) array.Grow();
        benchmark::DoNotOptimize(array.GetSize());
    }
}

#define MSGLIB_BENCH_OBJECT(Label, Class, Fill)                                                    \
    BENCHMARK(BM_ToMsg<Class, Fill>)->Name("ToMsg/" #Label);                                         \
    BENCHMARK(BM_Load<Class, Fill>)->Name("Load/" #Label);                                           \
    BENCHMARK(BM_RoundTrip<Class, Fill>)->Name("RoundTrip/" #Label);                                 \
    BENCHMARK(BM_Copy<Class, Fill>)->Name("Copy/" #Label);                                           \
    BENCHMARK(BM_Dump<Class, Fill>)->Name("Dump/" #Label);                                           \
    BENCHMARK(BM_Construct<Class, Fill>)->Name("Construct/" #Label);                                 \
    BENCHMARK(BM_Grow10000<Class##_Array>)->Name("Grow10000/" #Label)

MSGLIB_BENCH_OBJECT(SysReject, M_SysReject, FillReject);
MSGLIB_BENCH_OBJECT(EqStd, M_EqStd, example::FillEqStd);
MSGLIB_BENCH_OBJECT(VolSurface20x20, M_ZorVolSurface, FillSurface);

} // namespace

BENCHMARK_MAIN();
