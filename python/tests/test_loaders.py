"""msglib among Python's loaders, and while Python ends: the cases are in
loaders.py, which CI also runs with Python 3.12 and 3.13; each runs in
child processes, so that a hang or a crash fails it with what the child
printed."""
import pytest

import loaders


@pytest.mark.parametrize("name", loaders.CASES)
def test_loaders(name):
    problem = loaders.CASES.failure(name)
    assert problem is None, problem
