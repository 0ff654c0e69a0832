// Every allocation that an operation makes fails in turn: the operation
// reports its documented code and text, leaks nothing and leaves the object
// usable (counting_allocator.h fails them). The bytes in use also show what a
// nested message of a tree that ToMsg writes costs when it is refilled or
// grown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <regex>

#include "counting_allocator.h"
#include "eqoption/eqoption.h"
#include "equity_request.h"
#include "kinds/kinds.h"
#include "market/market.h"
#include "option/option.h"
#include "test_support.h"

namespace {

// The terms' dates are texts longer than a string's inline storage, so that
// copying an element needs memory of its own.
void FillSeriesSched(M_SeriesSched &sched, int terms) {
    sched.nCalcDate = "20261213";
    sched.maTrmPeriod.SetSize(terms);
    for (int i = 0; i < terms; ++i) sched.maTrmPeriod[i].nEndDate = "20270101, the first day of the term";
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
            msg = source.ToMsg(); // still usable
            ASSERT_TRUE(msg);
        }
        T back;
        EXPECT_EQ(back.Load(msg), 0);
        EXPECT_EQ(DumpText(back), expected);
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

// A value that Copy cannot copy for want of memory (a text or date on the
// heap, a list) is left empty, never stale, and the object whose field it is
// holds the out-of-memory text; the other values arrive.
TEST(AllocationFailure, CopyOfAValueOutOfMemoryLeavesTheText) {
    M_AllKinds source;
    source.sTestCode = "a code much longer than the inline storage of a string";
    source.nTestDate = "20261213, a date text longer than the inline storage";
    source.iaTestCounts.Add(1);
    source.daTestRates.Add(0.5);
    source.iTestCount = 7;
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        auto target = std::make_unique<M_AllKinds>();
        target->sTestCode = "a stale code, also longer than the inline storage";
        target->nTestDate = "a stale date";
        target->iaTestCounts.Add(9);
        target->daTestRates.Add(9.5);
        Failing([&] { target->Copy(source); });
        if (DumpText(*target) == expected) return;
        EXPECT_EQ(LastError(*target), "Out of memory");
        EXPECT_TRUE(target->sTestCode == source.sTestCode || !target->sTestCode.IsValid());
        EXPECT_TRUE(target->nTestDate.text == source.nTestDate.text || !target->nTestDate.isSet);
        EXPECT_TRUE(target->iaTestCounts.GetSize() == 0 || target->iaTestCounts.GetAt(0) == 1);
        EXPECT_TRUE(target->daTestRates.GetSize() == 0 || target->daTestRates.GetAt(0) == 0.5);
        EXPECT_EQ(target->iTestCount.value, 7);
        target->Copy(source);
        EXPECT_EQ(DumpText(*target), expected);
    });
}

// Copy construction, assignment and Copy of an array, each allocation
// failing in turn. A copy that runs out of memory anywhere, for its table,
// an element, or a text inside an element, fails as a whole: it is complete,
// or it is empty and holds the out-of-memory text; never a copy of the full
// count with a value missing. Either way the array takes a whole copy
// afterwards.
template <class Array>
void ExpectArrayCopiesWholeOrEmpty(Array &source) {
    const std::string expected = DumpText(source);
    const std::string outOfMemory = std::string(Array::ElementType::ClassInfo.arrayName) + " : Out of memory";
    EveryAllocationFails([&]() {
        std::optional<Array> constructed;
        Array assigned(1), copied(3);
        EXPECT_NO_THROW(Failing([&] { constructed.emplace(source); }));
        EXPECT_NO_THROW(Failing([&] { assigned = source; }));
        EXPECT_NO_THROW(Failing([&] { copied.Copy(source); }));
        ASSERT_TRUE(constructed.has_value());
        for (Array *a : {&*constructed, &assigned, &copied}) {
            if (DumpText(*a) == expected) {
                EXPECT_EQ(LastError(*a), "");
            } else {
                EXPECT_EQ(a->GetSize(), 0);
                // The array's text needs memory itself; without it, the short one.
                EXPECT_TRUE(LastError(*a) == outOfMemory || LastError(*a) == "Out of memory") << LastError(*a);
            }
            a->Copy(source);
            EXPECT_EQ(DumpText(*a), expected);
        }
    });
}

// Elements whose texts live on the heap, so that an element's own copy can
// run out of memory.
TEST(AllocationFailure, ArrayCopiesFailAsAWhole) {
    M_SysReject_Array source(2);
    for (int k = 0; k < 2; ++k) FillReject(source[k]);
    ExpectArrayCopiesWholeOrEmpty(source);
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

// Repr and GetLastError do not fail, whatever they must copy; texts longer
// than a string's inline storage need memory.
TEST(AllocationFailure, ReprAndLastErrorNeverThrow) {
    M_RateCurveTenor tenor; // its Repr is longer than the inline storage
    const std::string repr = "M_RateCurveTenor(CMsg3692)";
    ASSERT_EQ(Text(tenor.Repr()), repr);
    M_SysReject reject;
    CMsg other(3540);
    ASSERT_EQ(reject.Load(&other), -28);
    const std::string error = "invalid input message of service(3540,10)";
    M_Period_Array array;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(array.Grow(), i + 1);
    g_failing = 1;
    Failing([&] { EXPECT_EQ(array.Grow(), -11); }); // the bigger table is refused
    const std::string arrayError = "M_Period_Array : Out of memory";
    ASSERT_EQ(LastError(array), arrayError);
    EveryAllocationFails([&]() {
        CString text, name, messageError, arrayText;
        EXPECT_NO_THROW(Failing([&] { name = tenor.Repr(); }));
        EXPECT_NO_THROW(Failing([&] { messageError = reject.GetLastError(); }));
        EXPECT_NO_THROW(Failing([&] { arrayText = array.GetLastError(); }));
        // The name alone when there is no memory for the rest.
        EXPECT_TRUE(Text(name) == repr || Text(name) == "M_RateCurveTenor") << Text(name);
        EXPECT_TRUE(Text(messageError) == error || Text(messageError) == "Out of memory") << Text(messageError);
        EXPECT_TRUE(Text(arrayText) == arrayError || Text(arrayText) == "Out of memory") << Text(arrayText);
    });
}

// Copying an array whose text lives on the heap: a copy that runs out of
// memory, for the text or for an element, is empty and holds the
// out-of-memory text; one that does not is whole.
TEST(AllocationFailure, ArrayCopiesOfASourceWithAHeapText) {
    M_Period_Array source;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(source.Grow(), i + 1);
    source[3].nEndDate = "20270101";
    g_failing = 1;
    Failing([&] { EXPECT_EQ(source.Grow(), -11); });
    const std::string arrayError = "M_Period_Array : Out of memory";
    ASSERT_EQ(LastError(source), arrayError);
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        std::optional<M_Period_Array> copied;
        M_Period_Array assigned(2);
        EXPECT_NO_THROW(Failing([&] { copied.emplace(source); }));
        EXPECT_NO_THROW(Failing([&] { assigned = source; }));
        ASSERT_TRUE(copied.has_value());
        for (M_Period_Array *a : {&*copied, &assigned}) {
            if (a->GetSize() != 0) {
                EXPECT_EQ(DumpText(*a), expected);
                EXPECT_EQ(LastError(*a), arrayError);
            } else {
                EXPECT_TRUE(LastError(*a) == arrayError || LastError(*a) == "Out of memory") << LastError(*a);
            }
        }
    });
}

// The example's filled equity option request, 289 records: every
// allocation of each operation fails in turn.
TEST(AllocationFailure, FilledEquityRequestToMsgAndLoad) { CheckToMsgAndLoad<M_EqStd>(example::FillEqStd); }

// A Copy that runs out of memory leaves some texts, lists and sub-message
// lists empty and reports through the texts only, but never silently: some
// object of the copy holds a text. Copying again gives the whole source.
TEST(AllocationFailure, FilledEquityRequestCopy) {
    M_EqStd source;
    example::FillEqStd(source);
    const std::string expected = DumpText(source);
    EveryAllocationFails([&]() {
        auto target = std::make_unique<M_EqStd>();
        EXPECT_NO_THROW(Failing([&] { target->Copy(source); }));
        if (DumpText(*target) == expected) return;
        EXPECT_FALSE(FailureTexts(*target, M_EqStd::ClassInfo).empty());
        target->Copy(source);
        EXPECT_EQ(DumpText(*target), expected);
    });
}

// An array of two requests, one filled and one fresh: failures deep inside
// an element too.
TEST(AllocationFailure, FilledEquityRequestArrayCopies) {
    M_EqStd_Array source(2);
    example::FillEqStd(source[0]);
    ExpectArrayCopiesWholeOrEmpty(source);
}

// Dump runs out of memory for its stream or its work buffer: no exception,
// no leak, a beginning of the full text in the stream, and the object dumps
// whole afterwards.
TEST(AllocationFailure, FilledEquityRequestDump) {
    M_EqStd request;
    example::FillEqStd(request);
    const std::string expected = DumpText(request);
    EveryAllocationFails([&]() {
        CStream stream;
        EXPECT_NO_THROW(Failing([&] { request.Dump(&stream); }));
        const std::string text(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
        EXPECT_THAT(expected, ::testing::StartsWith(text));
        EXPECT_EQ(DumpText(request), expected);
    });
}

// The texts of a failed ToMsg and Load of the request, and its Repr.
TEST(AllocationFailure, FilledEquityRequestTexts) {
    M_EqStd request;
    example::FillEqStd(request);
    // A generic message of the request whose first sub-message is of
    // another number, wherever that field stands in the class.
    const MsgClassInfo &info = M_EqStd::ClassInfo;
    const MsgField *const end = info.fields + info.fieldCount;
    const MsgField *sub = std::find_if(info.fields, end, [](const MsgField &f) { return f.kind == FieldKind::Msg; });
    ASSERT_NE(sub, end) << "the request holds no sub-message";
    CMsg wrong(info.number);
    ASSERT_EQ(wrong.SetValue(sub->tag, new CMsg(1)), 0);
    ASSERT_EQ(request.Load(&wrong), -28);
    const std::string error =
        "M_EqStd:GET_SUB_ONE(M" + std::to_string(info.number) + ".T" + std::to_string(sub->tag) + ") fail";
    ASSERT_EQ(LastError(request), error);
    EveryAllocationFails([&]() {
        CString text, repr;
        EXPECT_NO_THROW(Failing([&] { text = request.GetLastError(); }));
        EXPECT_NO_THROW(Failing([&] { repr = request.Repr(); }));
        EXPECT_TRUE(Text(text) == error || Text(text) == "Out of memory") << Text(text);
        EXPECT_EQ(Text(repr), "M_EqStd(CMsg3540)");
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

// A nested message of a ToMsg tree that a client empties and refills, again
// and again, keeps to the memory of the first round: the tree holds no cell
// table that its messages gave up.
TEST(ArenaMemory, EmptyingAndRefillingANestedMessageStaysFlat) {
    M_TermData data;
    ASSERT_EQ(data.maUnderTermOut.SetSize(2), 2);
    MsgPtr msg(data.ToMsg());
    ASSERT_TRUE(msg);
    CMsgArray list;
    ASSERT_EQ(msg->GetValue(1039, &list), 0);
    CMsg *nested = list.GetAt(0);
    const int number = nested->GetSelfNum();
    auto refill = [&] {
        *nested = CMsg(number);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(nested->SetValue(5000 + i, i), 0);
    };
    refill();
    const long long firstRound = g_alloc.bytes;
    for (int round = 0; round < 1000; ++round) refill();
    EXPECT_LE(g_alloc.bytes, firstRound + 1024) << "after the first round: " << firstRound;
}

// Grown far, a nested message of a ToMsg tree costs what a message of the
// same cells costs on the heap.
TEST(ArenaMemory, AGrownNestedMessageCostsWhatAHeapMessageCosts) {
    constexpr int kCells = 1000000;
    auto grow = [](CMsg &msg) {
        for (int i = 0; i < kCells; ++i) ASSERT_EQ(msg.SetValue(5000, i), 0);
    };
    long long onHeap = 0;
    {
        const long long before = g_alloc.bytes;
        CMsg heap(2258);
        grow(heap);
        onHeap = g_alloc.bytes - before;
    }
    M_TermData data;
    ASSERT_EQ(data.maUnderTermOut.SetSize(2), 2);
    MsgPtr msg(data.ToMsg());
    ASSERT_TRUE(msg);
    CMsg *nested = nullptr;
    ASSERT_EQ(msg->GetValue(1039, &nested), 0);
    const long long before = g_alloc.bytes;
    grow(*nested);
    EXPECT_LE(g_alloc.bytes - before, onHeap * 5 / 4) << "on the heap: " << onHeap;
}

} // namespace
