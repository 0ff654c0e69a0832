"""Other pybind11 modules in the interpreter behave as they do without
msglib, imported before it or after it: their classes, enums, copies, pickles
on every protocol (the C and the pure-Python unpickler) and exceptions
(neighbours.py tries them, each in a fresh interpreter). Those built with
this pybind11 and compiler share pybind11's internals, and with them a base
class, which msglib keeps apart from its own: its own base class, and classes
derived from it, still raise TypeError when called."""
import importlib.util
import json
import os
import subprocess
import sys

import pytest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "neighbours.py")
REFUSED = "raises TypeError Exception BaseException object: cannot create"


def uses(module, order):
    path = [os.path.dirname(os.environ["MSGLIB_TEST_NEIGHBOUR"]), os.environ["PYTHONPATH"]]
    # One BLAS thread: numpy's start-up makes none that a fork would lose.
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(path), OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, SCRIPT, module, order], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


# The tests' own module, and Debian's contourpy (a dependency of matplotlib),
# where it is installed.
@pytest.mark.parametrize("module", ["neighbour", "contourpy"])
def test_other_pybind11_modules_behave_as_without_msglib(module):
    if module == "contourpy" and importlib.util.find_spec("contourpy") is None:
        pytest.skip("contourpy is not installed (python3-contourpy)")
    alone = uses(module, "alone")
    assert alone["msglib"] == []
    seen = {}
    for order in ("before", "after"):
        together = uses(module, order)
        assert together["uses"] == alone["uses"], order
        for name, outcome in together["msglib"][:2]:
            assert outcome.startswith(REFUSED), (order, name, outcome)
        seen[order] = together["msglib"]
    assert seen["before"] == seen["after"]
