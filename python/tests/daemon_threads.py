"""Python ending while daemon threads are inside msglib: Python 3.11 to 3.13
end such a thread, once it asks for the GIL at exit, by unwinding its stack.
Each road here runs Python code from within msglib; four daemon threads loop
over it while the main thread ends after a random delay, in many child
processes (children.py), each of which must exit as it would without msglib:
with 0. Each child also says that its four threads were in the road, alive,
when it ended, so that a case cannot pass on threads that never ran it.

The cases measure msglib, not Python: when Python ends, no two threads of a
case are inside Python's own import machinery, where Python 3.11 may abort
at exit with or without msglib (its import locks are freed under the threads
that wait on them). The first import is made by one thread, while the others
wait for it without importing; a thread that waits for another's making
waits in msglib.

test_daemon_threads.py runs them under pytest; without pytest, for an
interpreter with msglib installed (CI's 3.12 and 3.13):

    python daemon_threads.py [ROAD...]
"""
import sys

import children

# The child's helpers. in_daemon_threads(part) starts four daemon threads
# together (started_together), each running part(n) (n = 0..3), which calls
# entered(n) once it is in the road; once every thread has entered, the main
# thread waits a random delay up to the given one, says how many threads are
# alive in the road, and returns, ending Python under them. looping(call) is the part of a road
# that loops over call(), first run once in the main thread, so that a road
# that fails fails its case.
HELPER = """
import faulthandler, random, sys, threading, time
faulthandler.dump_traceback_later(HANG_AFTER, exit=True)
THREADS = 4
inside = [False] * THREADS

def entered(n):
    inside[n] = True

# Polls without a lock of Python's, which Python 3.11 may free at exit under
# a thread that waits on it.
def until(condition):
    while not condition():
        time.sleep(0.0005)

def looping(call):
    call()
    def part(n):
        entered(n)
        while True:
            call()
    return part

def in_daemon_threads(part, delay=0.05):
    threads = started_together([lambda n=n: part(n) for n in range(THREADS)])
    until(lambda: all(inside))
    time.sleep(random.uniform(0, delay))
    print("threads in the road:", sum(thread.is_alive() for thread in threads))
""" + children.MAKING

# Each road: the child's code that defines call(), which the threads loop over.
ROADS = {
    # The hint of an unknown key, and the error that carries it.
    "unknown_key_hint": """
        import msglib
        def call():
            try:
                msglib.M_EqStd.from_dict({"mOptStd": {"dStrik": 1.0}})
            except msglib.Error as e:
                assert 'did you mean "dStrike"' in str(e), e
    """,
    "key_with_python_eq": """
        import msglib
        class Key(str):
            __hash__ = str.__hash__
            def __eq__(self, other):
                return str.__eq__(self, other)
        def call():
            msglib.M_EqStd.from_dict({Key("mOptStd"): {Key("dStrike"): 1.0}})
    """,
    "generator_of_dicts": """
        import msglib
        def call():
            request = msglib.M_EqStd()
            request.maUnderData = ({"daCorrCoeff": [0.5, 1.5]} for _ in range(20))
    """,
    "generator_of_numbers": """
        import msglib
        def call():
            msglib.M_UnderData().daCorrCoeff.extend(float(i) for i in range(50))
    """,
    "sort_key": """
        import msglib
        def call():
            msglib.M_UnderData(daCorrCoeff=[3.0, 1.0, 2.0] * 10).daCorrCoeff.sort(key=lambda x: -x)
    """,
    "index_in_python": """
        import msglib
        class Number:
            def __index__(self):
                return 7
        def call():
            assert msglib.M_OptStd(dStrike=Number()).dStrike == 7.0
    """,
    "failing_from_json": """
        import msglib
        def call():
            try:
                msglib.M_EqStd.from_json('{"mOptStd":{"dStrike":"x"}}')
            except msglib.Error:
                pass
    """,
    "pickling": """
        import msglib, pickle
        def call():
            request = msglib.M_EqStd(mOptStd={"dStrike": 1.0}, maUnderData=[{"daCorrCoeff": [0.5]}])
            assert pickle.loads(pickle.dumps(request)) == request
    """,
    "deepcopy_of_a_subclass": """
        import copy, msglib
        class Request(msglib.M_EqStd):
            pass
        def call():
            request = Request(mOptStd={"dStrike": 1.0})
            request.note = ["kept"]
            assert copy.deepcopy(request).note == ["kept"]
    """,
}

# A road once the module is there, for the threads of the making's cases.
USE = """
        def use(msglib):
            while True:
                assert msglib.M_EqStd(mOptStd={"dStrike": 1.0}).to_json() == '{"mOptStd":{"dStrike":1}}'
"""

CASES = children.Cases(HELPER)


def road_case(road):
    def case():
        def check(lines):
            assert lines == ["threads in the road: 4"], lines
        return ROADS[road] + """
        in_daemon_threads(looping(call))
        """, check
    return case


for road in ROADS:
    CASES.add(road, f"Python ends while daemon threads are in msglib: {road.replace('_', ' ')}.", road_case(road),
              processes=30)


def check_making(lines):
    assert lines == ["threads in the road: 4"], lines


# The making takes some 20 ms of the delay: more processes, so that many end
# within it.
@CASES.case(processes=60)
def first_import():
    """Python ends while a daemon thread makes the module by its first
    import; the other threads wait for it to be in sys.modules, importing
    nothing, then use it."""
    return USE + """
        def part(n):
            entered(n)
            if n == 0:
                import msglib
            else:
                until(lambda: "msglib" in sys.modules)
            use(sys.modules["msglib"])
        in_daemon_threads(part)
    """, check_making


@CASES.case(processes=60)
def waiting_for_the_making():
    """Python ends while daemon threads wait in msglib for the making that
    another daemon thread's import has under way: they ask for the module
    with importlib.util.module_from_spec, which takes no lock of Python's,
    once the making is under way, and use it once it is made."""
    return USE + """
        import importlib.util
        spec = importlib.util.find_spec("msglib")
        under_way = []
        at_the_making(lambda: under_way.append(True))
        def part(n):
            if n == 0:
                entered(n)
                import msglib
                module = msglib
            else:
                until(lambda: under_way)
                entered(n)
                module = importlib.util.module_from_spec(spec)
            use(module)
        in_daemon_threads(part, delay=0.02)
    """, check_making


if __name__ == "__main__":
    sys.exit(CASES.main(sys.argv[1:]))
