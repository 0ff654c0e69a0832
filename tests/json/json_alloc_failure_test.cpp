// Every allocation that reading or writing JSON makes fails in turn: the
// function returns the out-of-memory code, leaks nothing, and leaves the
// object (or array, or stream) as it was; with memory enough, the same call
// then succeeds. The counting allocator (counting_allocator.h) fails them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "MsgJson.h"
#include "counting_allocator.h"
#include "eqoption/eqoption.h"
#include "equity_request.h"
#include "json_test_support.h"

namespace {

// A record whose reading needs memory of every sort: texts beyond a
// string's inline storage, lists that grow, more list elements than the
// reader keeps on its own stack, and a nested record.
void FillLarge(M_KindsHolder &holder) {
    M_AllKinds &r = holder.mTestKinds;
    FillAllKinds(r);
    r.sTestCode = "a text longer than a string keeps inline";
    r.nTestDate = "a date text longer than a string keeps inline";
    for (int i = 0; i < 100; ++i) {
        r.iaTestCounts.Add(i);
        r.daTestRates.Add(i / 3.0);
    }
    r.maTestLeaves.SetSize(300);
    r.maTestLeaves[299].iLeafCount = 299;
    r.maTestPeriod.SetSize(2);
    r.maTestPeriod[1].nEndDate = "a third text longer than a string keeps inline";
}

// Reads json into target with each allocation failing in turn: either the
// whole document arrives (the target dumps as expected) or nothing does.
template <class Target>
void ExpectReadWholeOrNothing(const std::function<std::unique_ptr<Target>()> &make,
                              const std::function<int(Target &)> &read, const std::string &expected) {
    EveryAllocationFails([&]() {
        std::unique_ptr<Target> target = make();
        const std::string before = DumpText(*target);
        int r = 0;
        Failing([&] { r = read(*target); });
        if (r == 0) {
            EXPECT_EQ(DumpText(*target), expected);
            return;
        }
        EXPECT_EQ(r, kMsgJsonOutOfMemory);
        EXPECT_EQ(LastError(*target), "Out of memory");
        EXPECT_EQ(DumpText(*target), before);
        ASSERT_EQ(read(*target), 0) << LastError(*target);
        EXPECT_EQ(DumpText(*target), expected);
    });
}

std::string JsonOf(const CMsgBase &object, MsgJsonStyle style) {
    CStream stream;
    EXPECT_EQ(MsgToJson(object, &stream, style), 0);
    return StreamText(stream);
}

// A target that held other values: its fields and elements must survive a
// failed read.
std::unique_ptr<M_EqStd> UsedRequest() {
    auto request = std::make_unique<M_EqStd>();
    request->mOptStd.dStrike = 1.0;
    request->maUnderSpecB.SetSize(3);
    return request;
}

// The filled equity request, 20 KB of JSON compact, more pretty: the reader
// copies the one on its stack, the other on the heap.
TEST(JsonAllocationFailure, ReadingTheFilledRequest) {
    M_EqStd request;
    example::FillEqStd(request);
    const std::string expected = DumpText(request);
    for (MsgJsonStyle style : {MsgJsonStyle::kCompact, MsgJsonStyle::kPretty}) {
        const std::string json = JsonOf(request, style);
        ExpectReadWholeOrNothing<M_EqStd>(
            UsedRequest,
            [&](M_EqStd &target) { return MsgFromJson(target, json.data(), static_cast<int>(json.size())); }, expected);
    }
}

TEST(JsonAllocationFailure, ReadingAnArrayOfRequests) {
    M_EqStd_Array requests(2);
    example::FillEqStd(requests[1]);
    const std::string expected = DumpText(requests);
    CStream stream;
    ASSERT_EQ(MsgToJson(requests, &stream), 0);
    const std::string json = StreamText(stream);
    ExpectReadWholeOrNothing<M_EqStd_Array>(
        [] {
            auto array = std::make_unique<M_EqStd_Array>(3);
            (*array)[2].mOptStd.dStrike = 1.0;
            return array;
        },
        [&](M_EqStd_Array &target) { return MsgFromJson(target, json.data(), static_cast<int>(json.size())); },
        expected);
}

TEST(JsonAllocationFailure, ReadingARecordOfEveryKind) {
    M_KindsHolder holder;
    FillLarge(holder);
    const std::string json = ToJson(holder, M_KindsHolder::ClassInfo);
    ExpectReadWholeOrNothing<M_KindsHolder>(
        [] {
            auto target = std::make_unique<M_KindsHolder>();
            FillAllKinds(target->mTestKinds);
            return target;
        },
        [&](M_KindsHolder &target) { return FromJson(target, M_KindsHolder::ClassInfo, json); }, DumpText(holder));
}

// Writing appends the whole document or nothing; the object keeps its
// fields.
template <class Source>
void ExpectWriteWholeOrNothing(Source &source, const std::function<int(CStream &)> &write) {
    const std::string dump = DumpText(source);
    CStream whole;
    ASSERT_EQ(write(whole), 0);
    const std::string expected = "kept" + StreamText(whole);
    EveryAllocationFails([&]() {
        CStream stream;
        ASSERT_EQ(stream.AppendData("kept", 4), 0);
        int r = 0;
        Failing([&] { r = write(stream); });
        if (r == 0) {
            EXPECT_EQ(StreamText(stream), expected);
        } else {
            EXPECT_EQ(r, kMsgJsonOutOfMemory);
            EXPECT_EQ(ThreadError(), "Out of memory");
            EXPECT_EQ(LastError(source), ""); // writing leaves the object as it was
            EXPECT_EQ(StreamText(stream), "kept");
        }
        EXPECT_EQ(DumpText(source), dump);
    });
}

TEST(JsonAllocationFailure, WritingTheFilledRequest) {
    M_EqStd request;
    example::FillEqStd(request);
    for (MsgJsonStyle style : {MsgJsonStyle::kCompact, MsgJsonStyle::kPretty})
        ExpectWriteWholeOrNothing(request, [&](CStream &out) { return MsgToJson(request, &out, style); });
    M_EqStd_Array requests(2);
    example::FillEqStd(requests[0]);
    ExpectWriteWholeOrNothing(requests, [&](CStream &out) { return MsgToJson(requests, &out); });
}

// A clone is a whole copy or none: when memory runs out anywhere in the
// copy, MsgClone returns null, not an object that lacks a part.
TEST(JsonAllocationFailure, CloneIsWholeOrNull) {
    M_EqStd request;
    example::FillEqStd(request);
    EveryAllocationFails([&]() {
        CMsgBase *clone = nullptr;
        Failing([&] { clone = MsgClone(request); });
        if (!clone) return;
        EXPECT_TRUE(MsgEqual(*clone, request));
        delete clone;
    });
}

} // namespace
