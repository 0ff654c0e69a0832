// The Python benchmark's own module (msglib_bench), built with
// MSGLIB_BENCHMARKS beside the module msglib: what python_bench.py measures
// msglib against.
//   Plain                 a plain struct with a double, bound as pybind11 binds
//                         a member: def_readwrite, a property
//   eqstd_json()          the JSON text of the filled M_EqStd, as the library
//                         writes it
//   from_json_cpp(text, n, collect=False)
//                         n times MsgFromJson of the text into a new M_EqStd,
//                         deleted after: what M_EqStd.from_json(text) does, in
//                         C++; with collect, callgrind collects around the n
//                         calls alone
//   toggle_collect()      switches callgrind's collection on or off (under
//                         valgrind --tool=callgrind --collect-atstart=no)
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "MsgJson.h"
#include "equity_request.h"

namespace py = pybind11;

namespace {

struct Plain {
    double value = 0.0;
};

std::string EqStdJson() {
    M_EqStd request;
    example::FillEqStd(request);
    CStream out;
    if (MsgToJson(request, &out) < 0) throw std::runtime_error(request.GetLastError().ToStr());
    return std::string(out.GetData(), static_cast<std::size_t>(out.GetSize()));
}

// Kept out of line so that callgrind's collection covers exactly the calls.
[[gnu::noinline]] void FromJson(const std::string &text, int runs, bool collect) {
    if (collect) CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < runs; ++i) {
        const std::unique_ptr<CMsgBase> object(MsgNew("M_EqStd"));
        if (!object || MsgFromJson(*object, text.data(), static_cast<int>(text.size())) < 0)
            throw std::runtime_error("the document does not read");
    }
    if (collect) CALLGRIND_TOGGLE_COLLECT;
}

} // namespace

PYBIND11_MODULE(msglib_bench, module) {
    py::class_<Plain>(module, "Plain").def(py::init<>()).def_readwrite("value", &Plain::value);
    module.def("eqstd_json", &EqStdJson);
    module.def("from_json_cpp", &FromJson, py::arg("text"), py::arg("runs"), py::arg("collect") = false);
    module.def("toggle_collect", [] { CALLGRIND_TOGGLE_COLLECT; });
}
