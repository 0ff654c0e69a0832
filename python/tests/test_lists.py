"""The list views against Python's own list: every operation of a mutable
sequence, run on both, gives the same result and leaves the same values; and
the sub-message array's operations."""
from collections.abc import MutableSequence, Sequence

import msglib
import pytest
from conftest import same_value

# Operations of a mutable sequence, each run on a Python list and on a view
# that both hold [1, 2, 3, 4, 5].
OPERATIONS = {
    "len": lambda s: len(s),
    "index": lambda s: s[1],
    "negative index": lambda s: s[-1],
    "slice": lambda s: s[1:4],
    "extended slice": lambda s: s[::-2],
    "iterate": lambda s: [x for x in s],
    "reversed": lambda s: list(reversed(s)),
    "contains": lambda s: (3 in s, 9 in s),
    "find": lambda s: s.index(4),
    "find from": lambda s: s.index(4, 1, 4),
    "count": lambda s: s.count(2),
    "append": lambda s: s.append(6),
    "extend": lambda s: s.extend((6, 7)),
    "extend by itself": lambda s: s.extend(s),
    "add in place": lambda s: s.__iadd__([8]) and None,
    "insert at front": lambda s: s.insert(0, 0),
    "insert from end": lambda s: s.insert(-1, 0),
    "insert past end": lambda s: s.insert(100, 0),
    "set": lambda s: s.__setitem__(2, 9),
    "set from end": lambda s: s.__setitem__(-5, 9),
    "set slice": lambda s: s.__setitem__(slice(1, 3), [7, 7, 7]),
    "set extended slice": lambda s: s.__setitem__(slice(None, None, 2), [0, 0, 0]),
    "delete": lambda s: s.__delitem__(0),
    "delete slice": lambda s: s.__delitem__(slice(1, None, 2)),
    "pop": lambda s: s.pop(),
    "pop at": lambda s: s.pop(1),
    "remove": lambda s: s.remove(3),
    "reverse": lambda s: s.reverse(),
    "clear": lambda s: s.clear(),
    # and the ones that fail, the same way
    "index out of range": lambda s: s[5],
    "set out of range": lambda s: s.__setitem__(-6, 1),
    "delete out of range": lambda s: s.__delitem__(5),
    "pop out of range": lambda s: s.pop(9),
    "remove missing": lambda s: s.remove(9),
    "find missing": lambda s: s.index(9),
    "index of another type": lambda s: s["1"],
    "set extended slice of another length": lambda s: s.__setitem__(slice(None, None, 2), [0]),
}


def outcome(operation, sequence):
    try:
        return "result", operation(sequence)
    except Exception as e:  # the exception's type is the outcome
        return "raised", type(e)


def value_lists():
    data = msglib.M_UnderData()
    yield "doubles", data, "daCorrCoeff", float
    cls, label = next((c, label) for c in msglib.classes() for label in c.fields
                      if getattr(c, label).kind == "integers")
    yield "integers", cls(), label, int


@pytest.mark.parametrize("name", OPERATIONS)
@pytest.mark.parametrize("kind, owner, label, element", list(value_lists()), ids=["doubles", "integers"])
def test_value_lists_behave_as_lists(name, kind, owner, label, element):
    operation = OPERATIONS[name]
    expected = [element(x) for x in (1, 2, 3, 4, 5)]
    setattr(owner, label, expected)
    view = getattr(owner, label)
    got = outcome(operation, view)
    want = outcome(operation, expected)
    assert same_value(got, want)  # types too: a double list gives floats
    assert list(view) == expected
    assert list(getattr(owner, label)) == expected  # written through to the object
    assert view == expected and view == tuple(expected) and not view != expected


def test_value_lists_refuse_values_whole():
    data = msglib.M_UnderData(daCorrCoeff=[1.0, 2.0])
    view = data.daCorrCoeff
    for change in (lambda: view.append("x"), lambda: view.extend([3.0, "x"]), lambda: view.insert(0, None),
                   lambda: view.__setitem__(0, "x"), lambda: view.__setitem__(slice(0, 1), ["x"]),
                   lambda: view.__iadd__([None])):
        with pytest.raises(TypeError, match=r"^M_UnderData: expected a(n array of)? number.*, found .* at daCorrCoeff"):
            change()
        assert list(view) == [1.0, 2.0]
    assert isinstance(view, MutableSequence)
    assert repr(view) == "[1.0, 2.0]"
    assert view != [1.0] and view != "x"
    with pytest.raises(TypeError):
        hash(view)


def test_value_lists_refuse_dicts_and_bytes():
    """A dict iterates as its keys, bytes as ints: neither is an array of
    numbers, on any road; and the list keeps its values."""
    for kind, owner, label, element in value_lists():
        setattr(owner, label, [element(1)])
        view = getattr(owner, label)
        expected = "integers" if kind == "integers" else "numbers"
        for value in ({2: 3}, {}, b"\x02\x03", bytearray(b"\x02")):
            found = "an object" if isinstance(value, dict) else f"a {type(value).__name__}"
            for change in (lambda: setattr(owner, label, value), lambda: view.extend(value),
                           lambda: view.__setitem__(slice(0, 1), value), lambda: view.__iadd__(value),
                           lambda: type(owner)(**{label: value})):
                with pytest.raises(TypeError) as raised:
                    change()
                assert str(raised.value) == f"{type(owner).__name__}: expected an array of {expected}, found {found} at {label}"
            with pytest.raises(msglib.Error) as raised:
                type(owner).from_dict({label: value})
            assert raised.value.text == f"{type(owner).__name__}: expected an array of {expected}, found {found} at {label}"
            assert list(view) == [element(1)]


def test_the_first_element_names_its_index():
    """An element's refusal says [0] for the first, on every road."""
    data = msglib.M_UnderData()
    view = data.daCorrCoeff
    problem = "M_UnderData: expected a number, found null at daCorrCoeff[0]"
    for change in (lambda: setattr(data, "daCorrCoeff", [None]), lambda: view.append(None),
                   lambda: view.extend([None]), lambda: view.insert(0, None), lambda: view.__iadd__([None]),
                   lambda: view.__setitem__(slice(0, 0), [None]), lambda: msglib.M_UnderData(daCorrCoeff=[None])):
        with pytest.raises(TypeError) as raised:
            change()
        assert str(raised.value) == problem
    view.append(1.0)
    with pytest.raises(TypeError) as raised:
        view[0] = None
    assert str(raised.value) == problem
    with pytest.raises(msglib.Error) as raised:
        msglib.M_UnderData.from_dict({"daCorrCoeff": [None, 1.0]})
    assert raised.value.text == problem and raised.value.path == "daCorrCoeff[0]"
    with pytest.raises(msglib.Error) as raised:
        msglib.M_EqStd.from_dict({"maUnderData": [{"daCorrCoeff": [None]}]})
    assert raised.value.path == "maUnderData[0].daCorrCoeff[0]"


def test_message_lists():
    request = msglib.M_EqStd()
    elements = request.maUnderSpecB
    assert isinstance(elements, Sequence) and len(elements) == 0
    first = elements.append()
    assert type(first) is msglib.M_UnderSpecB and first.dBasePrice is None
    elements.append(msglib.M_UnderSpecB(dBasePrice=2.0))
    elements.resize(4)
    assert len(elements) == 4 and elements[1].dBasePrice == 2.0 and elements[3] == msglib.M_UnderSpecB()
    assert [e.dBasePrice for e in elements[1:3]] == [2.0, None]
    assert elements[-3] == elements[1]
    assert msglib.M_UnderSpecB(dBasePrice=2.0) in elements
    assert elements.index(msglib.M_UnderSpecB(dBasePrice=2.0)) == 1
    assert elements.count(msglib.M_UnderSpecB()) == 3
    assert [e.dBasePrice for e in reversed(elements)] == [None, None, 2.0, None]
    elements[0] = msglib.M_UnderSpecB(sCcy="KRW")
    assert request.maUnderSpecB[0].sCcy == "KRW"
    elements.resize(2)
    assert elements == [msglib.M_UnderSpecB(sCcy="KRW"), msglib.M_UnderSpecB(dBasePrice=2.0)]
    assert repr(elements) == "[M_UnderSpecB(sCcy='KRW'), M_UnderSpecB(dBasePrice=2.0)]"
    for failing, error in ((lambda: elements[2], IndexError), (lambda: elements[-3], IndexError),
                           (lambda: elements.resize(-1), ValueError), (lambda: elements.append(msglib.M_OptStd()), TypeError),
                           (lambda: elements.__setitem__(0, None), TypeError),
                           (lambda: elements.index(msglib.M_UnderSpecB(sCcy="USD")), ValueError),
                           (lambda: elements["0"], TypeError)):
        with pytest.raises(error):
            failing()
    assert len(elements) == 2
    elements.clear()
    assert len(elements) == 0 and request.to_json() == "{}"
