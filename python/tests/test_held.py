"""Python code that runs while the module reads a dict, a list or a key (a
key's __hash__ and __eq__, a sequence's __iter__, __index__, another thread)
and changes what is being read: the module holds what it reads, so it never
reads freed memory (run under the sanitize preset too), and refuses a dict or
list that changed size meanwhile, as Python's own iteration does."""
import sys
import threading
import time

import msglib
import pytest


def fresh(n):
    """A value that only its container holds, so that dropping it frees it."""
    return float(n) + 0.5


class Key(str):
    """A label whose lookup runs the action: str's own hash and equality, so
    that it finds the label it spells."""
    action = None

    def __hash__(self):
        if Key.action:
            Key.action()
        return str.__hash__(self)

    def __eq__(self, other):
        if Key.action:
            Key.action()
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
    action first."""
    action = None

    def __iter__(self):
        if Sequence.action:
            act, Sequence.action = Sequence.action, None
            act()
        return list.__iter__(self)


class Row(tuple):
    def __iter__(self):
        if Sequence.action:
            act, Sequence.action = Sequence.action, None
            act()
        return tuple.__iter__(self)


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


class Number:
    """An integer that runs the action as it is converted."""
    def __init__(self, action):
        self.action = action

    def __index__(self):
        self.action()
        return 7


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
