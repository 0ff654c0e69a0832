"""msglib lives in the main interpreter only: every import in a
subinterpreter is refused with ImportError, before or after the main
interpreter's, from threads side by side, and nothing of the module runs
there; the module is made once per process. The cases are in
subinterpreters.py, which CI also runs with Python 3.12 and 3.13; each runs
in child processes, so that a hang or a crash fails it with what the child
printed."""
import os
import subprocess

import pytest

import children
import subinterpreters


@pytest.mark.parametrize("name", subinterpreters.CASES)
def test_subinterpreters(name):
    problem = subinterpreters.CASES.failure(name)
    assert problem is None, problem


# A first Python whose daemon thread is making the module when it ends: the
# thread waits within the making, where Python's end finds it (the process
# ends before it wakes).
MAKING_AT_THE_END = """
import builtins, threading, time
asked, build_class = threading.Event(), builtins.__build_class__
def making(body, name, *args, **kwargs):
    if name == "Error":
        asked.set()
        time.sleep(60)
    return build_class(body, name, *args, **kwargs)
builtins.__build_class__ = making
def imported():
    import msglib
threading.Thread(target=imported, daemon=True).start()
asked.wait()
print("ended while the module was made")
"""


@pytest.mark.parametrize("first, lines", [
    (None, ['{"dStrike":1}',
            "ImportError: msglib was made by an interpreter that has ended, and is made once per process"]),
    (MAKING_AT_THE_END, ["ended while the module was made",
                         "ImportError: msglib was being made by an interpreter that has ended, and is made once "
                         "per process"]),
], ids=["made", "being_made"])
def test_a_python_started_again_in_the_process_is_refused_the_module(first, lines):
    """The module made, or being made, by a Python that has ended
    (Py_FinalizeEx, then Py_Initialize in the same process) is not handed to
    the next one, nor waited for: it gets ImportError."""
    program = os.environ.get("MSGLIB_TEST_RESTART")
    if not program:
        pytest.skip("Python's embedding library is not installed")
    done = subprocess.run([program] + ([first] if first else []), capture_output=True, text=True,
                          timeout=children.TIMEOUT)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout.splitlines() == lines, done.stdout
