// Every allocation that an operation makes fails in turn: the operation
// reports its documented code and text, leaks nothing and leaves the object
// usable. The allocator of this test program counts and fails allocations on
// request; the library's allocations come through it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <regex>

#include "market/market.h"
#include "option/option.h"
#include "test_support.h"

namespace {

struct AllocatorState {
    long long live = 0;     // allocations not yet released
    long long counted = 0;  // allocations since the failure was armed
    long long failAt = 0;   // the allocation to fail, 0 for none
};
AllocatorState g_alloc;

void *Allocate(std::size_t size) noexcept {
    if (g_alloc.failAt > 0 && ++g_alloc.counted == g_alloc.failAt) return nullptr;
    void *p = std::malloc(size ? size : 1);
    if (p) ++g_alloc.live;
    return p;
}

// This allocator hands out malloc's blocks, so free is the matching release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void Release(void *p) noexcept {
    if (!p) return;
    --g_alloc.live;
    std::free(p);
}

} // namespace

void *operator new(std::size_t size) {
    if (void *p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
    if (void *p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return Allocate(size); }
void operator delete(void *p) noexcept { Release(p); }
void operator delete[](void *p) noexcept { Release(p); }
void operator delete(void *p, std::size_t) noexcept { Release(p); }
void operator delete[](void *p, std::size_t) noexcept { Release(p); }

namespace {

long long g_failing = 0;  // the allocation that Failing makes fail
bool g_reached = false;   // whether some Failing got that far

// Runs f with allocation number g_failing failing; the test's own set-up and
// checks run outside it.
template <class F>
void Failing(F &&f) {
    g_alloc.counted = 0;
    g_alloc.failAt = g_failing;
    f();
    if (g_alloc.counted >= g_alloc.failAt) g_reached = true;
    g_alloc.failAt = 0;
}

// Runs op with the 1st, 2nd, ... allocation of its Failing parts failing
// until they run through without reaching the failure. Every object op makes
// is released by its end, so that a leak shows as a change in the count of
// live allocations.
void EveryAllocationFails(const std::function<void()> &op) {
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        const long long live = g_alloc.live;
        g_failing = n;
        g_reached = false;
        op();
        EXPECT_EQ(g_alloc.live, live) << "leak";
        if (!g_reached) return;
        ASSERT_LT(n, 100000);
    }
}

void FillSeriesSched(M_SeriesSched &sched, int terms) {
    sched.nCalcDate = "20261213";
    sched.maTrmPeriod.SetSize(terms);
    for (int i = 0; i < terms; ++i) sched.maTrmPeriod[i].nEndDate = "20270101";
}

void FillReject(M_SysReject &reject) {
    reject.iSysCode = 5;
    reject.sSysReasonText = "a reason text much longer than the inline storage of a string";
    reject.iSysRefMsgNo = 3540;
}

// A deeply nested record: a combination leg holding an any-kind option with
// its thirteen option records, lists filled.
void FillCombination(M_OptCmb &cmb) {
    cmb.sOptPayoffType = "a payoff type longer than twenty-three bytes";
    cmb.maUnderSpecB.SetSize(2);
    cmb.mOptU.mOptAmr.maObsPeriod.SetSize(3);
    cmb.mOptU.mOptLadder.daRungPrices.Add(1.0);
    cmb.mOptU.mOptLadder.daRungPrices.Add(2.0);
    cmb.mOptU.mOptRatchet.maRatchetStrike.SetSize(2);
}

const std::regex kToMsgText(R"(Out of memory|M_\w+:SET_(VAL_ONE|SUB_ONE|SUB_ARR)\(M\d{4}\.T\d+\) fail)");
const std::regex kLoadText(R"(M_\w+:GET_(VAL_ONE|SUB_ONE|SUB_ARR)\(M\d{4}\.T\d+\) fail|Out of memory)");

template <class T>
void CheckToMsgAndLoad(const std::function<void(T &)> &fill) {
    T source;
    fill(source);
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        // A fresh source each time: the texts of its failures stay with it.
        T source;
        fill(source);
        CMsg *msg = nullptr;
        Failing([&] { msg = source.ToMsg(); });
        if (!msg) {
            EXPECT_TRUE(std::regex_match(LastError(source), kToMsgText)) << LastError(source);
        }
        delete msg;
    });
    MsgPtr msg(source.ToMsg());
    ASSERT_TRUE(msg);
    EveryAllocationFails([&]() {
        auto target = std::make_unique<T>();
        int r = 0;
        Failing([&] { r = target->Load(msg.get()); });
        if (r < 0) {
            EXPECT_TRUE(r == CALLZOR_NO_MEMORY || r == -11) << r;
            EXPECT_TRUE(std::regex_match(LastError(*target), kLoadText)) << LastError(*target);
            ASSERT_EQ(target->Load(msg.get()), 0); // still usable
        }
        EXPECT_EQ(DumpText(*target), expected);
    });
}

TEST(AllocationFailure, FlatRecord) { CheckToMsgAndLoad<M_SysReject>(FillReject); }

TEST(AllocationFailure, RecordWithList) {
    CheckToMsgAndLoad<M_SeriesSched>([](M_SeriesSched &s) { FillSeriesSched(s, 3); });
}

TEST(AllocationFailure, DeeplyNestedRecord) { CheckToMsgAndLoad<M_OptCmb>(FillCombination); }

TEST(AllocationFailure, CopyLeavesTheListEmptyWithItsText) {
    M_SeriesSched source;
    FillSeriesSched(source, 4);
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        auto target = std::make_unique<M_SeriesSched>();
        Failing([&] { target->Copy(source); });
        if (DumpText(*target) != expected) {
            EXPECT_EQ(target->maTrmPeriod.GetSize(), 0);
            EXPECT_EQ(LastError(target->maTrmPeriod), "M_Period_Array : Out of memory");
            target->Copy(source);
            EXPECT_EQ(DumpText(*target), expected);
        }
    });
}

TEST(AllocationFailure, CopyOfNestedRecordStaysUsable) {
    M_OptCmb source;
    FillCombination(source);
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        auto target = std::make_unique<M_OptCmb>();
        Failing([&] { target->Copy(source); });
        target->Copy(source);
        EXPECT_EQ(DumpText(*target), expected);
    });
}

TEST(AllocationFailure, ArrayOperations) {
    const std::string outOfMemory = "M_Period_Array : Out of memory";
    EveryAllocationFails([&]() {
        auto array = std::make_unique<M_Period_Array>();
        int r = 0;
        Failing([&] { r = array->SetSize(5); });
        if (r < 0) {
            EXPECT_EQ(r, -11);
            EXPECT_EQ(array->GetSize(), 0);
            EXPECT_EQ(LastError(*array), outOfMemory);
        }
        EXPECT_EQ(array->SetSize(2), 2);
    });
    EveryAllocationFails([&]() {
        auto array = std::make_unique<M_Period_Array>();
        for (int i = 0; i < 4; ++i) array->Grow(); // the next Grow needs a bigger table
        int r = 0;
        Failing([&] { r = array->Grow(); });
        if (r < 0) {
            EXPECT_EQ(r, -11);
            EXPECT_EQ(array->GetSize(), 4);
            EXPECT_EQ(LastError(*array), outOfMemory);
            EXPECT_EQ(array->Grow(), 5);
        }
    });
    M_Period_Array source(3);
    source[1].nEndDate = "20270101";
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        // The arrays' own storage is obtained first, so that only what their
        // constructors and assignment allocate can fail.
        std::optional<M_Period_Array> sized, copied;
        M_Period_Array assigned;
        Failing([&] { sized.emplace(3); });
        Failing([&] { copied.emplace(source); });
        Failing([&] { assigned = source; });
        if (sized->GetSize() != 3) {
            EXPECT_EQ(sized->GetSize(), 0);
            EXPECT_EQ(LastError(*sized), outOfMemory);
        }
        for (M_Period_Array *a : {&*copied, &assigned}) {
            if (DumpText(*a) != expected) {
                EXPECT_EQ(a->GetSize(), 0);
                EXPECT_EQ(LastError(*a), outOfMemory);
            }
        }
    });
}

// A dump cut short by a lack of memory leaves a beginning of its full text in
// the stream: no line is dropped while later lines follow.
TEST(AllocationFailure, DumpLeavesABeginningOfItsText) {
    M_OptCmb record;
    FillCombination(record);
    record.sOptPayoffType = std::string(300, 'x').c_str(); // a line longer than the dump's work buffer
    M_OptCmb_Array array(2);
    array[1].Copy(record);
    const std::function<void(CStream &)> dumps[] = {[&](CStream &s) { record.Dump(&s); },
                                                    [&](CStream &s) { array.Dump(&s); }};
    for (const auto &dump : dumps) {
        CStream whole;
        dump(whole);
        const std::string full(whole.GetData(), static_cast<std::size_t>(whole.GetSize()));
        EveryAllocationFails([&]() {
            CStream stream;
            Failing([&] { dump(stream); });
            const std::string text(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
            EXPECT_THAT(full, ::testing::StartsWith(text));
        });
    }
}

} // namespace
