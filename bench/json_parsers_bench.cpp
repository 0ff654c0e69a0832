// The parsers that could read the JSON road's documents, each walking the
// filled equity option request's document (written by MsgToJson here) with
// a handler that only touches every token: what each costs before a single
// field is filled. RapidJSON in its modes (in place, from a string or a
// memory block, with and without checking the encoding, numbers as text or
// as doubles, and its document tree), nlohmann's SAX reader and simdjson's
// on-demand reader.
//
// The options are those of every benchmark program (bench_support.h):
//   json_parsers_bench [Google Benchmark options] | --count=NAME [--times=N] | --list
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#define RAPIDJSON_SSE2 // as the JSON road reads: texts and white space 16 bytes at a time
#endif
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <simdjson.h>

#include "MsgJson.h"
#include "bench_support.h"
#include "equity_request.h"

namespace {

// Counts what it is given, so that no token can go unread.
struct RapidHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidHandler> {
    std::size_t n = 0;
    bool Default() {
        ++n;
        return true;
    }
    bool RawNumber(const char *, rapidjson::SizeType length, bool) {
        n += length;
        return true;
    }
    bool String(const char *, rapidjson::SizeType length, bool) {
        n += length;
        return true;
    }
    bool Key(const char *, rapidjson::SizeType length, bool) {
        n += length;
        return true;
    }
};

struct NlohmannHandler : nlohmann::json_sax<nlohmann::json> {
    std::size_t n = 0;
    bool null() override { return ++n; }
    bool boolean(bool) override { return ++n; }
    bool number_integer(number_integer_t) override { return ++n; }
    bool number_unsigned(number_unsigned_t) override { return ++n; }
    bool number_float(number_float_t, const string_t &text) override { return n += text.size(); }
    bool string(string_t &text) override { return n += text.size() + 1; }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &text) override { return n += text.size() + 1; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }
};

std::size_t Walk(simdjson::ondemand::value value) {
    std::size_t n = 0;
    switch (value.type()) {
    case simdjson::ondemand::json_type::object:
        for (auto field : value.get_object()) {
            n += field.unescaped_key().value().size();
            n += Walk(field.value());
        }
        break;
    case simdjson::ondemand::json_type::array:
        for (auto element : value.get_array()) n += Walk(element.value());
        break;
    case simdjson::ondemand::json_type::string: n += std::string_view(value.get_string()).size(); break;
    case simdjson::ondemand::json_type::number: n += static_cast<std::size_t>(double(value.get_double())); break;
    case simdjson::ondemand::json_type::boolean:
    case simdjson::ondemand::json_type::null: ++n; break;
    }
    return n;
}

struct Fixture {
    std::string document;
    std::vector<char> copy; // for the reading in place
    simdjson::padded_string padded;
    simdjson::ondemand::parser parser;
};

template <unsigned Flags>
void RapidFromString(const Fixture &f) {
    RapidHandler handler;
    rapidjson::Reader reader;
    rapidjson::StringStream stream(f.document.c_str());
    reader.Parse<Flags>(stream, handler);
    benchmark::DoNotOptimize(handler.n);
}

template <unsigned Flags>
void RapidFromMemory(const Fixture &f) {
    RapidHandler handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(f.document.data(), f.document.size());
    reader.Parse<Flags>(stream, handler);
    benchmark::DoNotOptimize(handler.n);
}

void AddOperations() {
    auto f = std::make_shared<Fixture>();
    M_EqStd request;
    example::FillEqStd(request);
    CStream json;
    if (MsgToJson(request, &json) < 0) {
        std::fprintf(stderr, "MsgToJson failed: %s\n", request.GetLastError().ToStr());
        std::exit(1);
    }
    f->document.assign(json.GetData(), static_cast<std::size_t>(json.GetSize()));
    f->copy.resize(f->document.size() + 1);
    f->padded = simdjson::padded_string(f->document);
    const auto size = static_cast<long long>(f->document.size());

    using namespace rapidjson;
    // The JSON road's way: a copy of the document read in place, numbers as
    // their text.
    bench::Add(
        "RapidJsonInSitu",
        [f] {
            std::memcpy(f->copy.data(), f->document.c_str(), f->document.size() + 1);
            RapidHandler handler;
            Reader reader;
            InsituStringStream stream(f->copy.data());
            reader.Parse<kParseInsituFlag | kParseNumbersAsStringsFlag>(stream, handler);
            benchmark::DoNotOptimize(handler.n);
        },
        size);
    bench::Add(
        "RapidJsonString", [f] { RapidFromString<kParseNumbersAsStringsFlag>(*f); }, size);
    bench::Add(
        "RapidJsonStringValidated",
        [f] { RapidFromString<kParseNumbersAsStringsFlag | kParseValidateEncodingFlag>(*f); }, size);
    bench::Add(
        "RapidJsonStringDoubles", [f] { RapidFromString<kParseDefaultFlags>(*f); }, size);
    bench::Add(
        "RapidJsonMemory", [f] { RapidFromMemory<kParseNumbersAsStringsFlag>(*f); }, size);
    bench::Add(
        "RapidJsonMemoryValidated",
        [f] { RapidFromMemory<kParseNumbersAsStringsFlag | kParseValidateEncodingFlag>(*f); }, size);
    bench::Add(
        "RapidJsonDom",
        [f] {
            Document document;
            document.Parse(f->document.c_str(), f->document.size());
            benchmark::DoNotOptimize(document.IsObject());
        },
        size);
    bench::Add(
        "NlohmannSax",
        [f] {
            NlohmannHandler handler;
            nlohmann::json::sax_parse(f->document.begin(), f->document.end(), &handler);
            benchmark::DoNotOptimize(handler.n);
        },
        size);
    bench::Add(
        "SimdjsonOnDemand",
        [f] {
            auto document = f->parser.iterate(f->padded);
            std::size_t n = 0;
            for (auto field : document.get_object()) {
                n += field.unescaped_key().value().size();
                n += Walk(field.value());
            }
            benchmark::DoNotOptimize(n);
        },
        size);
}

} // namespace

int main(int argc, char **argv) {
    AddOperations();
    return bench::Main(argc, argv);
}
