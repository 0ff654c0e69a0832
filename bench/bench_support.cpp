// The benchmark programs' shared driver and counting operator new.
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace {

// Allocations of the whole program are counted; each measurement reads the
// difference over its loop.
struct Counts {
    long long allocations = 0;
    long long bytes = 0;
};
Counts g_counts;

} // namespace

// Counts the size that was asked for, not what malloc reserves; a zero-byte request still takes
// one byte so that it gets a distinct non-null pointer.
void *operator new(std::size_t size) {
    ++g_counts.allocations;
    g_counts.bytes += static_cast<long long>(size);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
// The nothrow form counts the same way but returns null on failure instead of throwing, and failed
// requests are still counted.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    ++g_counts.allocations;
    g_counts.bytes += static_cast<long long>(size);
    return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Every counting new takes its memory from malloc, so each delete form hands it to free, sized or
// not.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace bench {
namespace {

// A bytes value above zero makes the timed runs report a rate through SetBytesProcessed.
struct Operation {
    std::string name;
    std::function<void()> run;
    long long bytes;
};

// Built on first use and filled by Add before Main runs.
std::vector<Operation> &Operations() {
    static std::vector<Operation> operations;
    return operations;
}

// Kept out of line so that callgrind's collection covers exactly the runs.
[[gnu::noinline]] void CountedRuns(const Operation &operation, long long times) {
    // Collection switches on here and off after the loop, so under callgrind with collection off
    // at start only these runs are measured.
    CALLGRIND_TOGGLE_COLLECT;
    for (long long i = 0; i < times; ++i) operation.run();
    CALLGRIND_TOGGLE_COLLECT;
}

int CountOne(const std::string &name, long long times) {
    for (const Operation &operation : Operations()) {
        if (operation.name != name) continue;
        // Growth that happens once is not charged to the counted runs.
        operation.run(); // warms up: the stream and the caches reach their size
        const Counts start = g_counts;
        CountedRuns(operation, times);
        // For example, 1000 runs that made 3500 allocations print 3.5 allocations per run.
        std::printf("%s: %lld runs, %.1f allocations and %.0f bytes per run\n", name.c_str(), times,
                    static_cast<double>(g_counts.allocations - start.allocations) / static_cast<double>(times),
                    static_cast<double>(g_counts.bytes - start.bytes) / static_cast<double>(times));
        return 0;
    }
    std::fprintf(stderr, "no operation %s\n", name.c_str());
    // With no operation of that name, nothing runs and 2 is returned; with duplicate names, only
    // the first one runs.
    return 2;
}

} // namespace

void Add(std::string name, std::function<void()> run, long long bytes) {
    Operations().push_back({std::move(name), std::move(run), bytes});
}

int Main(int argc, char **argv) {
    std::string count;
    long long times = 10;
    // Later options override earlier ones, and any argument not recognised here is left for Google
    // Benchmark to read.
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
    // A count of zero or less, including the 0 that atoll returns for text that is not a number,
    // becomes a single run.
    if (!count.empty()) return CountOne(count, times > 0 ? times : 1);

    for (const Operation &operation : Operations()) {
        // The lambda refers to the element inside Operations(), so that list must not grow after
        // this point.
        benchmark::RegisterBenchmark(operation.name.c_str(), [&operation](benchmark::State &state) {
            const Counts start = g_counts;
            for (auto _ : state) operation.run();
            const double n = static_cast<double>(state.iterations());
            // With zero iterations there is nothing to divide by, so no counters are set.
            if (n == 0) return;
            state.counters["allocs"] = static_cast<double>(g_counts.allocations - start.allocations) / n;
            state.counters["bytes"] = static_cast<double>(g_counts.bytes - start.bytes) / n;
            if (operation.bytes > 0) state.SetBytesProcessed(state.iterations() * operation.bytes);
        });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
