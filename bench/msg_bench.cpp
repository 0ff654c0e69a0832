// What users pay for the library: time, heap allocations and bytes per call of
// ToMsg, Load, the round trip (into a fresh and into a reused object), Copy,
// Dump, construction and Grow, for the three objects that every measurement
// of this library and of its alternatives fills alike (a small record, a
// filled equity option request and a 20x20 volatility surface), and ToMsg of
// 10,000 doubles under one tag.
//
// The options are those of every benchmark program (bench_support.h):
//   msg_bench [Google Benchmark options] | --count=NAME [--times=N] | --list
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "MsgFields.h"
#include "bench_support.h"
#include "equity_request.h"
#include "market/M_SysReject.h"
#include "market/M_ZorVolSurface.h"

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
    MsgForEachField(
        object, info,
        MsgOverloaded{
            [&](const MsgField &field, const char *, const CMsgBase &member) { Count(member, *field.member, totals); },
            [&](const MsgField &field, const char *, const CMsgPtrArray &member) {
                for (int k = 0; k < member.GetSize(); ++k) Count(*member.GetAt(k), *field.member, totals);
            },
            [&](const MsgField &, const char *, const CIntArray &member) { totals.values += member.GetSize(); },
            [&](const MsgField &, const char *, const CDblArray &member) { totals.values += member.GetSize(); },
            [&](const MsgField &, const char *, const auto &member) { totals.values += MsgHoldsValue(member); }});
}

// ------------------------------------------------------------ the operations

using bench::Add;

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

} // namespace

int main(int argc, char **argv) {
    AddOperations();
    return bench::Main(argc, argv);
}
