"""Python ending while daemon threads are inside msglib: every child process
exits with 0, on every road that runs Python code from within msglib. The
cases are in daemon_threads.py, which CI also runs with Python 3.12 and
3.13."""
import pytest

import daemon_threads


@pytest.mark.parametrize("road", daemon_threads.CASES)
def test_python_ends_under_daemon_threads(road):
    problem = daemon_threads.CASES.failure(road)
    assert problem is None, problem
