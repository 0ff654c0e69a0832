"""Planted test classes for the runner's check (check.cmake): a passing
class, a failing one derived from it, both found by reading the source, and
one made at run time, which no reading of the source sees and which the run
must not pass over in silence."""
import unittest


class Passing(unittest.TestCase):
    def test_passes(self):
        pass


class Failing(Passing):
    def test_fails(self):
        self.fail("planted")


Unseen = type("Unseen", (unittest.TestCase,), {"test_unseen": lambda self: None})
