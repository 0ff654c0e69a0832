"""Python code that runs while the module reads a dict, a list or a key (a
key's __hash__ and __eq__, a sequence's __iter__, __index__, another thread,
a module standing in for numpy) and changes what is being read: the module
holds what it reads, so it never reads freed memory (run under the sanitize
preset too), and refuses a dict or list that changed size meanwhile, as
Python's own iteration does."""
import math
import subprocess
import sys
import threading
import time

import msglib
import pytest

from conftest import field_of_kind


def fresh(n):
    """A value that only its container holds, so that dropping it frees it."""
    return float(n) + 0.5


class Key(str):
    """A label whose lookup runs the action (its own, or else the class's):
    str's own hash and equality, so that it finds the label it spells."""
    action = None

    def __new__(cls, label, action=None):
        key = str.__new__(cls, label)
        key.own = action
        return key

    def run(self):
        action = self.own or Key.action
        if action:
            action()

    def __hash__(self):
        self.run()
        return str.__hash__(self)

    def __eq__(self, other):
        self.run()
        return str.__eq__(self, other)


@pytest.fixture
def key_action():
    yield
    Key.action = None


def emptied(d, *keys):
    """An action that empties d and fills it anew with the keys, once."""
    def act():
        Key.action = None
        d.clear()
        d.update({key: fresh(2) if key[0] == "d" else "P" * 50 for key in keys})
    return act


class Number:
    """An integer that runs the action as it is converted."""
    def __init__(self, action):
        self.action = action

    def __index__(self):
        self.action()
        return 7


# Reads of a dict whose key changes it, through the roads that take a dict
# for a message (the lists' roads below).
ROADS = [
    ("from_dict", lambda d: msglib.M_OptStd.from_dict(d)),
    ("constructor", lambda d: msglib.M_EqStd(mOptStd=d)),
    ("assignment", lambda d: setattr(msglib.M_EqStd(), "mOptStd", d)),
]


@pytest.mark.parametrize("road", [r[1] for r in ROADS], ids=[r[0] for r in ROADS])
def test_a_key_that_changes_the_dict(key_action, road):
    d = {Key("sOptRight"): "C" * 50, "dStrike": fresh(1)}
    Key.action = emptied(d, "dStrike")
    with pytest.raises(RuntimeError, match="dict changed size while it was read"):
        road(d)
    # Rewritten to its size, it reads on in the dict as it is now.
    d = {Key("sOptRight"): "C" * 50, "dStrike": fresh(1)}
    Key.action = emptied(d, Key("dStrike"), "sOptRight")
    road(d)


@pytest.mark.parametrize("road", [r[1] for r in ROADS], ids=[r[0] for r in ROADS])
def test_a_key_that_grows_the_dict(key_action, road):
    """Grown, a dict is refused as one that shrinks: read on, it would give
    the key added, here a field's, or skip keys it had."""
    d = {Key("sOptRight"): "C" * 50}

    def grow():
        Key.action = None
        d["dStrike"] = fresh(8)
    Key.action = grow
    with pytest.raises(RuntimeError, match="dict changed size while it was read"):
        road(d)


def test_a_value_that_grows_its_list():
    values = [Number(lambda: values.append(fresh(9))), 1.5]
    with pytest.raises(RuntimeError, match=r"list changed size while it was read at daCorrCoeff\[0\]$"):
        msglib.M_UnderData.from_dict({"daCorrCoeff": values})


def test_list_roads_hold_their_dicts(key_action):
    """append, insert, extend and item assignment read dicts as from_dict does."""
    request = msglib.M_EqStd(maUnderSpecB=[{}])
    elements = request.maUnderSpecB
    for change in (lambda d: elements.append(d), lambda d: elements.insert(0, d),
                   lambda d: elements.extend([d]), lambda d: elements.__setitem__(0, d)):
        d = {Key("dBasePrice"): fresh(3), "sCcy": "E" * 40}
        Key.action = lambda d=d: (d.clear(), d.update({"sCcy": "U" * 40}))
        with pytest.raises(RuntimeError, match=r"dict changed size while it was read at maUnderSpecB\[\d\]$"):
            change(d)
        Key.action = None
    assert len(elements) == 1


def test_a_key_that_drops_the_list_being_read(key_action):
    """The key of an element's dict empties the list of elements."""
    elements = [{Key("dBasePrice"): fresh(4)}, {"dBasePrice": fresh(5), "sCcy": "X" * 40}]
    Key.action = lambda: elements.clear()
    with pytest.raises(RuntimeError, match=r"list changed size while it was read at maUnderSpecB\[0\]$"):
        msglib.M_EqStd.from_dict({"maUnderSpecB": elements})


class Sequence(list):
    """A list whose __iter__, which PySequence_Fast and list() run, runs the
    action first: its own, or else the class's, once."""
    action = None

    def __init__(self, items, action=None):
        super().__init__(items)
        self.own = action

    def __iter__(self):
        if self.own:
            self.own()
        elif Sequence.action:
            act, Sequence.action = Sequence.action, None
            act()
        return list.__iter__(self)


class Row(tuple):
    def __iter__(self):
        if Sequence.action:
            act, Sequence.action = Sequence.action, None
            act()
        return tuple.__iter__(self)


# ---- an element that frees its list -----------------------------------------------------
# An element of a list of messages, a dict of two keys, whose first key or
# value runs Python code; and what it reads as. The code frees the list, or
# what the module reads of it, and then makes dicts and lists, which take the
# memory freed: an element read after it is freed would then be one of those,
# with a key that no class has.
HOOKED_ELEMENTS = [
    ("a key's __eq__", "maUnderSpecB", lambda act: {Key("dBasePrice", act): 1.5, "sCcy": "EUR"},
     {"dBasePrice": 1.5, "sCcy": "EUR"}),
    ("a value's __index__", "maUnderSpecB", lambda act: {"dBasePrice": Number(act), "sCcy": "EUR"},
     {"dBasePrice": 7.0, "sCcy": "EUR"}),
    ("a value list's __iter__", "maUnderData", lambda act: {"daCorrCoeff": Sequence([1.5], act), "dCurrentPrice": 2.5},
     {"daCorrCoeff": [1.5], "dCurrentPrice": 2.5}),
    ("an item's __index__", "maUnderData", lambda act: {"daCorrCoeff": [Number(act), 0.5], "dCurrentPrice": 2.5},
     {"daCorrCoeff": [7.0, 0.5], "dCurrentPrice": 2.5}),
]
# The second element of each list.
SECOND = {"maUnderSpecB": {"dBasePrice": 4.5, "sCcy": "USD"},
          "maUnderData": {"dCurrentPrice": 4.5, "daCorrCoeff": [9.5]}}

# What the code does to the list, the dict d holding it under label, before
# it drops the test's last reference to it; and whether the read is refused.
LIST_ACTIONS = {
    "emptied": (lambda d, label, elements: elements.clear(), True),
    "its element replaced": (lambda d, label, elements: elements.__setitem__(0, {}), False),
    "dropped": (lambda d, label, elements: d.__setitem__(label, None), False),  # the dict keeps its size
    # Given as a generator: the list read is the module's own, which only the
    # module holds.
    "the module's own": (lambda d, label, elements: None, False),
}

reused = []


def reuse():
    reused.extend([{"dBasePrice": 0.5, "reused": 1}, {"dBasePrice": 0.5, "reused": 2}] for _ in range(64))


@pytest.mark.parametrize("action", LIST_ACTIONS)
@pytest.mark.parametrize("hook, label, element, reads_as", HOOKED_ELEMENTS, ids=[h[0] for h in HOOKED_ELEMENTS])
def test_an_element_that_frees_its_list(key_action, hook, label, element, reads_as, action):
    change, refused = LIST_ACTIONS[action]
    held = []

    def act():
        if held:
            change(d, label, held.pop())
            reuse()
    elements = [element(act), dict(SECOND[label])]
    d = {label: (e for e in elements) if action == "the module's own" else elements}
    held.append(elements)
    del elements
    try:
        if refused:
            refusal = rf"^M_EqStd: the list changed size while it was read at {label}\[0\]$"
            with pytest.raises(RuntimeError, match=refusal):
                msglib.M_EqStd.from_dict(d)
        else:
            assert msglib.M_EqStd.from_dict(d) == msglib.M_EqStd(**{label: [reads_as, SECOND[label]]})
        assert not held, "the code did not run"
    finally:
        reused.clear()


@pytest.mark.parametrize("kind", [Sequence, Row])
def test_a_sequence_that_changes_its_owner(kind):
    # The sequence empties the dict that holds it and the list that holds
    # that dict, so that both, and the sequence itself, would be freed.
    inner = {"daCorrCoeff": kind([1.0, 2.5]), "dCurrentPrice": fresh(6)}
    outer = [inner, {"daCorrCoeff": [fresh(7)]}]
    d = {"maUnderData": outer}
    del inner

    def act():
        outer[0].clear()
        outer.clear()
        d.clear()
    Sequence.action = act
    with pytest.raises(RuntimeError, match=r"changed size while it was read at maUnderData\[0\]"):
        msglib.M_EqStd.from_dict(d)
    # Left alone, it reads as a list.
    assert list(msglib.M_UnderData.from_dict({"daCorrCoeff": kind([1.0, 2.5])}).daCorrCoeff) == [1.0, 2.5]


def test_a_value_that_changes_the_dict():
    d = {"dStrike": Number(lambda: d.clear()), "sOptRight": "Q" * 40}
    with pytest.raises(RuntimeError, match="dict changed size"):
        msglib.M_OptStd.from_dict(d)


def test_a_list_index_that_changes_the_list():
    """del with an index whose __index__ changes the list deletes from the
    list as it is then."""
    request = msglib.M_EqStd(maUnderSpecB=[{"dBasePrice": float(i)} for i in range(3)])
    elements = request.maUnderSpecB
    del elements[Number(lambda: elements.extend([{}, {}, {}, {}, {}]))]
    assert len(elements) == 7
    del elements[Number(lambda: elements.resize(8))]
    del elements[slice(Number(lambda: elements.clear()), None)]
    assert len(elements) == 0


def test_a_dict_rewritten_by_another_thread():
    """One thread rewrites a dict while another reads it with keys whose
    __eq__ (str's own, in Python) lets the threads take turns."""

    class Plain(str):
        def __eq__(self, other):
            return str.__eq__(self, other)

        __hash__ = str.__hash__

    d = {Plain("sOptRight"): "C", Plain("dStrike"): 1.5}
    stop = time.monotonic() + 1.0
    done = threading.Event()

    def rewrite():
        n = 0
        while not done.is_set():
            n += 1
            d.clear()
            d[Plain("sOptRight")] = "C" * (n % 40 + 20)
            d[Plain("dStrike")] = fresh(n)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    writer = threading.Thread(target=rewrite)
    writer.start()
    try:
        reads = refused = 0
        while time.monotonic() < stop:
            try:
                option = msglib.M_OptStd.from_dict(d)
                msglib.M_EqStd(mOptStd=d)
                assert option.dStrike is None or option.dStrike % 1 == 0.5
                reads += 1
            except RuntimeError:
                refused += 1
    finally:
        done.set()
        writer.join()
        sys.setswitchinterval(interval)
    assert reads + refused > 0


# ---- numpy in sys.modules -------------------------------------------------------------
# numpy's scalars are values too (numpy.bool_, numpy.float32). Looking numpy
# up among the imported modules runs importlib's code while numpy is half
# imported, or when something else stands in sys.modules for it; the values
# read meanwhile may be freed. These reads run in a fresh interpreter
# (python test_held.py <scenario>), where numpy has never been looked for.

def fresh_int(n):
    """An int that only its container holds (no constant of the code)."""
    return int(str(3 * 10**15 + 2 * n + 1))


def fresh_text(text):
    return "".join(list(text))


def overwritten():
    """Objects that take the memory of what was freed just before, of its
    sizes: complex numbers and tuples first, which no field takes."""
    return [x for i in range(64) for x in (complex(i, 1), (i,), float(i) + 0.25, fresh_text("uvw"), fresh_int(100 + i))]


# A field's kind, a value made fresh, and what reading it gives: the value
# read back, or the refusal's text (before its path).
STAND_IN_READS = [
    ("double", lambda: fresh_int(1), float(3 * 10**15 + 3)),
    ("double", lambda: fresh_text("NaN"), math.nan),
    ("double", lambda: fresh_text("nan"), 'expected a number, or "NaN", "Infinity" or "-Infinity", found the string '
                                          '"nan"'),
    ("integer", lambda: fresh_text("xyz"), "expected an integer, found a string"),
    ("string", lambda: fresh_int(2), "expected a string, found a number"),
    ("boolean", lambda: fresh_int(3), "expected true or false, found a number"),
]


class StandIn:
    """What a test suite may put in sys.modules for numpy (a MagicMock): no
    module, so that a lookup asks for its __spec__, which runs the action."""
    action = None

    @property
    def __spec__(self):
        if StandIn.action:
            act, StandIn.action = StandIn.action, None
            act()
        return None


def read_beside_a_stand_in(index):
    kind, make, expected = STAND_IN_READS[int(index)]
    cls, field = field_of_kind(kind)
    sys.modules["numpy"] = StandIn()
    kept = []
    for _ in range(20):
        d = {field.label: make()}

        def act():
            d.clear()
            kept.append(overwritten())
        StandIn.action = act
        try:
            read = getattr(cls.from_dict(d), field.label)
        except RuntimeError as error:
            assert "changed size while it was read" in str(error)
            continue
        except msglib.Error as error:
            assert error.text == f"{cls.__name__}: {expected} at {field.label}"
            continue
        assert read == expected or (math.isnan(read) and math.isnan(expected)), read


def read_while_numpy_is_imported():
    """One thread reads dicts that a second rewrites while a third imports
    numpy for the first time."""
    assert "numpy" not in sys.modules
    low, high = 3 * 10**15, 4 * 10**15
    numbers = {"dStrike": fresh_int(0)}
    nans = {"dStrike": fresh_text("NaN")}
    refused = {"sOptRight": fresh_int(0)}
    done = threading.Event()

    def rewrite():
        n = 0
        while not done.is_set():
            n += 1
            numbers["dStrike"] = fresh_int(n)
            nans["dStrike"] = fresh_text("NaN")
            refused["sOptRight"] = fresh_int(n)
            overwritten()

    def load():
        import numpy  # noqa: F401

    sys.setswitchinterval(1e-5)
    importer, writer = threading.Thread(target=load), threading.Thread(target=rewrite)
    writer.start()
    importer.start()
    try:
        while importer.is_alive():
            assert low < msglib.M_OptStd.from_dict(numbers).dStrike < high
            assert math.isnan(msglib.M_OptStd.from_dict(nans).dStrike)
            with pytest.raises(msglib.Error) as raised:
                msglib.M_OptStd.from_dict(refused)
            assert raised.value.text == "M_OptStd: expected a string, found a number at sOptRight"
    finally:
        done.set()
        writer.join()
        importer.join()
    assert "numpy" in sys.modules


def in_a_fresh_interpreter(*scenario):
    result = subprocess.run([sys.executable, __file__, *scenario], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr[-6000:]


@pytest.mark.parametrize("index", range(len(STAND_IN_READS)),
                         ids=[f"{case[0]}-{case[2]}"[:40] for case in STAND_IN_READS])
def test_a_stand_in_for_numpy_that_changes_the_dict(index):
    in_a_fresh_interpreter("stand-in", str(index))


def test_numpy_imported_while_a_dict_is_read():
    # The window is numpy's import: a few imports, each in a fresh interpreter.
    for _ in range(4):
        in_a_fresh_interpreter("numpy-import")


if __name__ == "__main__":
    {"stand-in": read_beside_a_stand_in, "numpy-import": read_while_numpy_is_imported}[sys.argv[1]](*sys.argv[2:])
