"""Python ending while daemon threads are inside msglib: Python 3.11 to 3.13
end such a thread, once it asks for the GIL at exit, by unwinding its stack.
Each road here runs Python code from within msglib; four daemon threads loop
over it while the main thread ends after a random delay, in many child
processes (children.py), each of which must exit as it would without msglib:
with 0. test_daemon_threads.py runs them under pytest; without pytest, for
an interpreter with msglib installed (CI's 3.12 and 3.13):

    python daemon_threads.py [ROAD...]
"""
import sys

import children

# The child's helpers: in_daemon_threads runs a call once, so that a road
# that fails fails its case, then in daemon threads, and returns after a
# random delay, ending Python under them.
HELPER = """
import faulthandler, random, sys, threading, time
faulthandler.dump_traceback_later(HANG_AFTER, exit=True)

def in_daemon_threads(call, once=True):
    if once:
        call()
    def loop():
        while True:
            call()
    for _ in range(4):
        threading.Thread(target=loop, daemon=True).start()
    time.sleep(random.uniform(0, 0.05))
    print("ended")
"""

# Each road: the child's code that defines call(), where the threads are.
ROADS = {
    # msglib._hint finds the label that an unknown key was meant to be.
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
    # The first import, made while Python ends.
    "first_import": """
        def call():
            import msglib
            msglib.M_EqStd(mOptStd={"dStrike": 1.0}).to_json()
    """,
}
# More processes where the window is short: the making takes some 20 ms.
PROCESSES = {"first_import": 60}

CASES = children.Cases(HELPER)


def road_case(road):
    def case():
        def check(lines):
            assert lines == ["ended"], lines
        return ROADS[road] + f"""
        in_daemon_threads(call, once={road != "first_import"})
        """, check
    case.__name__ = road
    case.__doc__ = f"Python ends while daemon threads are in msglib: {road.replace('_', ' ')}."
    return case


for road in ROADS:
    CASES.case(road_case(road), processes=PROCESSES.get(road, 30))

if __name__ == "__main__":
    sys.exit(CASES.main(sys.argv[1:]))
