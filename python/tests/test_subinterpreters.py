"""msglib and subinterpreters (_xxsubinterpreters): a subinterpreter that
imports the module before the main interpreter has is refused with
ImportError, and the main interpreter's own import works after it; one that
imports it after the main interpreter shares the main interpreter's module,
and the main interpreter's objects outlive it. Each case runs in a child
process, so that a hang or a crash fails the test with what the child
printed."""
import subprocess
import sys
import textwrap

import pytest

pytest.importorskip("_xxsubinterpreters")

# The child prints where it waits, and ends, some time before the test
# gives up on it.
TIMEOUT = 60
REFUSAL = "ImportError'>: msglib must be imported by the main interpreter first"

# The child's helper: runs code in a fresh subinterpreter, destroys it, and
# gives "ran" or the text of what the code raised (RunFailedError names the
# exception's class). Python 3.12 makes an isolated subinterpreter unless
# asked not to, and refuses a module of single-phase initialisation in one.
HELPER = """
import faulthandler
import sys
import _xxsubinterpreters

faulthandler.dump_traceback_later(%d, exit=True)

def in_subinterpreter(code, isolated=False):
    config = {"isolated": isolated} if sys.version_info >= (3, 12) else {}
    sub = _xxsubinterpreters.create(**config)
    try:
        _xxsubinterpreters.run_string(sub, code)
        return "ran"
    except _xxsubinterpreters.RunFailedError as e:
        return str(e)
    finally:
        _xxsubinterpreters.destroy(sub)
""" % (TIMEOUT - 10)

# What a subinterpreter does with the module: the message classes, their
# lists (pybind11's classes), JSON, dicts, pickles and an error of the library.
USE = """
import msglib, pickle
r = msglib.M_EqStd.from_json('{"mOptStd":{"dStrike":1}}')
r.maUnderSpecB.append({"dBasePrice": 3.0})
r.maUnderData.resize(1)
r.maUnderData[0].daCorrCoeff.extend([1.0, 2.0])
assert msglib.M_EqStd.from_dict(r.to_dict()) == pickle.loads(pickle.dumps(r)) == r
try:
    msglib.new("M_Nothing")
except msglib.Error as e:
    print(e)
print(repr(r))
"""
USED = ["no message class is named 'M_Nothing'",
        "M_EqStd(mOptStd=M_OptStd(dStrike=1.0), maUnderSpecB=[M_UnderSpecB(dBasePrice=3.0)], "
        "maUnderData=[M_UnderData(daCorrCoeff=[1.0, 2.0])])",
        "ran"]


def child(code):
    """The lines that the child printed, once it has ended well."""
    command = [sys.executable, "-u", "-X", "faulthandler", "-c", HELPER + textwrap.dedent(code)]
    try:
        done = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)
    except subprocess.TimeoutExpired as e:
        printed = [part.decode(errors="replace") if isinstance(part, bytes) else part or ""
                   for part in (e.stdout, e.stderr)]
        pytest.fail(f"the child did not end within {TIMEOUT} s; it printed:\n" + "".join(printed))
    assert done.returncode == 0, f"the child ended with {done.returncode}:\n{done.stdout}{done.stderr}"
    return done.stdout.splitlines()


# On 3.12 an isolated subinterpreter also runs the module's initialisation
# before it refuses the module, and a main interpreter's import after it
# must not meet what that left.
@pytest.mark.parametrize("isolated", [False, True] if sys.version_info >= (3, 12) else [False])
def test_a_first_import_in_a_subinterpreter_is_refused_and_the_main_one_works(isolated):
    lines = child(f"""
        print(in_subinterpreter("import msglib", isolated={isolated}))
        print(in_subinterpreter("import msglib", isolated={isolated}))
        import msglib
        print(msglib.M_EqStd(mOptStd={{"dStrike": 95.0}}).to_json())
        print(in_subinterpreter({USE!r}))
    """)
    assert REFUSAL in lines[0] and REFUSAL in lines[1], lines
    assert lines[2:] == ['{"mOptStd":{"dStrike":95}}'] + USED


def test_a_subinterpreter_shares_the_main_interpreters_module_and_leaves_its_objects():
    lines = child(f"""
        import msglib
        request = msglib.M_EqStd(mOptStd={{"dStrike": 95.0}}, maUnderSpecB=[{{"dBasePrice": 100.0}}])
        underlying = request.maUnderSpecB[0]
        values = request.maUnderData.append().daCorrCoeff
        values.append(0.5)
        for _ in range(2):
            print(in_subinterpreter({USE!r}))
        underlying.dBasePrice += 1.0
        values.append(1.5)
        print(repr(request))
        print(msglib.M_EqStd.from_json(request.to_json()) == request)
    """)
    assert lines == USED * 2 + [
        "M_EqStd(mOptStd=M_OptStd(dStrike=95.0), maUnderSpecB=[M_UnderSpecB(dBasePrice=101.0)], "
        "maUnderData=[M_UnderData(daCorrCoeff=[0.5, 1.5])])",
        "True"]
