"""The Python module msglib against what it is measured by:

- reading and setting a double field of a message object, against a pybind11
  property (def_readwrite) of a plain struct with a double;
- M_EqStd.from_json of the filled request's JSON text, against the same
  MsgFromJson called in C++ (msglib_bench.from_json_cpp);
- to_json, to_dict and from_dict of the same request (python_dicts_bench.py
  sets them against Protocol Buffers' Python package).

    python_bench.py                      times: the best of several rounds, the
                                         operations taken in turn in each round
    python_bench.py --count NAME TIMES   runs NAME TIMES times with callgrind
                                         collecting (under valgrind
                                         --tool=callgrind --collect-atstart=no)
    python_bench.py --list               the operations' names

bench/run python builds both modules and runs this with the module's
interpreter, then counts instructions.
"""
import gc
import sys
import timeit

import msglib
import msglib_bench

TEXT = msglib_bench.eqstd_json()
TEXT_BYTES = TEXT.encode()

# name: (statement, what it stands for); the statements run with these names.
NAMES = {
    "plain": msglib_bench.Plain(),
    "option": msglib.M_OptStd(),
    "request": msglib.M_EqStd(),
    "element": msglib.M_EqStd(maUnderSpecB=[msglib.M_UnderSpecB()]).maUnderSpecB[0],
    "M_EqStd": msglib.M_EqStd,
    "cpp": msglib_bench,
    "TEXT": TEXT,
    "TEXT_BYTES": TEXT_BYTES,
    "FILLED": msglib.M_EqStd.from_json(TEXT),
    "DICT": msglib.M_EqStd.from_json(TEXT).to_dict(),
}
OPERATIONS = {
    "loop": ("pass", "the loop alone"),
    "plain_set_get": ("plain.value = 1.5; x = plain.value", "pybind11 property of a plain struct: set and read"),
    "field_set_get": ("option.dStrike = 1.5; x = option.dStrike", "msglib double field: set and read"),
    "plain_set": ("plain.value = 1.5", "pybind11 property: set"),
    "field_set": ("option.dStrike = 1.5", "msglib field: set"),
    "plain_get": ("x = plain.value", "pybind11 property: read"),
    "field_get": ("x = option.dStrike", "msglib field: read"),
    "element_set_get": ("element.dBasePrice = 1.5; x = element.dBasePrice",
                        "msglib field of a list element's view: set and read"),
    "member_set_get": ("request.mOptStd.dStrike = 1.5; x = request.mOptStd.dStrike",
                       "msglib field through a sub-message: two views made, set and read"),
    "from_json": ("M_EqStd.from_json(TEXT)", "M_EqStd.from_json of the filled request (str), object deleted"),
    "from_json_bytes": ("M_EqStd.from_json(TEXT_BYTES)", "the same from bytes"),
    "from_json_cpp": ("cpp.from_json_cpp(TEXT, 200)", "MsgFromJson in C++: 200 calls, per call"),
    "to_json": ("FILLED.to_json()", "the filled request's to_json"),
    "to_dict": ("FILLED.to_dict()", "the filled request's to_dict"),
    "from_dict": ("M_EqStd.from_dict(DICT)", "M_EqStd.from_dict of its to_dict, object deleted"),
}
SLOW = {"from_json", "from_json_bytes", "to_json", "to_dict", "from_dict"}
# Statements that run the operation more than once.
REPEATS = {"from_json_cpp": 200}


def times(rounds=7):
    """Nanoseconds per operation: the best of the rounds."""
    best = {name: float("inf") for name in OPERATIONS}
    for _ in range(rounds):
        for name, (statement, _) in OPERATIONS.items():
            number = 1 if name in REPEATS else 200 if name in SLOW else 200_000
            spent = timeit.timeit(statement, globals=dict(NAMES), number=number)
            best[name] = min(best[name], spent / (number * REPEATS.get(name, 1)) * 1e9)
    return best


def report(best):
    print(f"{'operation':<20}{'ns':>10}  what")
    for name, (_, what) in OPERATIONS.items():
        print(f"{name:<20}{best[name]:>10.1f}  {what}")
    print()
    for field, plain in (("field_set_get", "plain_set_get"), ("field_set", "plain_set"), ("field_get", "plain_get")):
        print(f"{field} / {plain}: {best[field] / best[plain]:.2f}")
    print(f"from_json / C++ call: {best['from_json'] / best['from_json_cpp']:.3f}, "
          f"{best['from_json'] - best['from_json_cpp']:.0f} ns more; "
          f"document {len(TEXT_BYTES)} bytes")


def count(name, runs):
    if name in REPEATS:  # the C++ calls alone
        msglib_bench.from_json_cpp(TEXT, 1)
        msglib_bench.from_json_cpp(TEXT, runs, True)
        return
    statement = OPERATIONS[name][0]
    code = compile(f"for _ in range({runs}):\n    {statement}\n", "<bench>", "exec")
    names = dict(NAMES)
    exec(compile(statement, "<warm-up>", "exec"), names)
    # The collector's passes within the count are those of the operation's
    # own allocations, whatever the process allocated before (the module's
    # import among it): the count starts from a collection.
    gc.collect()
    msglib_bench.toggle_collect()
    exec(code, names)
    msglib_bench.toggle_collect()


if __name__ == "__main__":
    if sys.argv[1:2] == ["--list"]:
        print("\n".join(OPERATIONS))
    elif sys.argv[1:2] == ["--count"]:
        count(sys.argv[2], int(sys.argv[3]))
    else:
        report(times())
