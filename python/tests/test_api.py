"""The module's API as a program uses it and as an attacker tries it:
presence and clearing, a message list as a full mutable sequence, element
views that never show another element, and the faults that attacks found."""
import copy
import decimal
import fractions
import gc
import math

import msglib
import numpy
import pytest
from conftest import field_of_kind


# ---- presence and clearing ----------------------------------------------------

def test_presence_and_clearing():
    request = msglib.M_EqStd()
    assert not any(request.has(label) for label in request.fields)
    assert request.set_fields() == {}
    request.mOptStd.dStrike = 95.0
    request.maUnderData.append()  # a list holds a value when it is not empty
    assert request.has("mOptStd") and request.has("maUnderData") and not request.has("mInstInfo")
    assert request.mOptStd.has("dStrike") and not request.mOptStd.has("sOptRight")
    fields = request.set_fields()
    assert list(fields) == ["mOptStd", "maUnderData"]  # declaration order
    assert fields["mOptStd"] == msglib.M_OptStd(dStrike=95.0) and len(fields["maUnderData"]) == 1
    option = msglib.M_OptStd(sOptRight="", dStrike=0.0)
    assert option.set_fields() == {"dStrike": 0.0}  # an empty text holds no value
    request.mOptStd.sOptRight = "PUT"
    request.mOptStd.clear("dStrike")
    assert request.mOptStd == msglib.M_OptStd(sOptRight="PUT")
    request.clear("maUnderData")
    assert not request.has("maUnderData") and request.has("mOptStd")
    request.clear()
    assert request == msglib.M_EqStd()
    for bad, error in (("dNope", AttributeError), (5, TypeError)):
        with pytest.raises(error):
            request.has(bad)
        with pytest.raises(error):
            request.clear(bad)


# ---- message lists ------------------------------------------------------------

def prices(elements):
    return [e.dBasePrice for e in elements]


def filled_list(values=(1.0, 2.0, 3.0, 4.0)):
    request = msglib.M_EqStd()
    request.maUnderSpecB.extend({"dBasePrice": v} for v in values)
    return request, request.maUnderSpecB


# Each change and what the list then holds.
LIST_CHANGES = [
    (lambda l: l.insert(1, {"dBasePrice": 9.0}), [1.0, 9.0, 2.0, 3.0, 4.0]),
    (lambda l: l.insert(-1, msglib.M_UnderSpecB(dBasePrice=9.0)), [1.0, 2.0, 3.0, 9.0, 4.0]),
    (lambda l: l.insert(99, None), [1.0, 2.0, 3.0, 4.0, None]),
    (lambda l: l.__delitem__(1), [1.0, 3.0, 4.0]),
    (lambda l: l.__delitem__(-1), [1.0, 2.0, 3.0]),
    (lambda l: l.__delitem__(slice(1, 3)), [1.0, 4.0]),
    (lambda l: l.__delitem__(slice(None, None, 2)), [2.0, 4.0]),
    (lambda l: l.__delitem__(slice(None, None, -1)), []),
    (lambda l: l.pop(), [1.0, 2.0, 3.0]),
    (lambda l: l.pop(0), [2.0, 3.0, 4.0]),
    (lambda l: l.remove(msglib.M_UnderSpecB(dBasePrice=3.0)), [1.0, 2.0, 4.0]),
    (lambda l: l.reverse(), [4.0, 3.0, 2.0, 1.0]),
    (lambda l: l.sort(key=lambda e: -e.dBasePrice), [4.0, 3.0, 2.0, 1.0]),
    (lambda l: l.sort(key=lambda e: e.dBasePrice % 2), [2.0, 4.0, 1.0, 3.0]),  # stable
    (lambda l: l.sort(key=lambda e: e.dBasePrice, reverse=True), [4.0, 3.0, 2.0, 1.0]),
    (lambda l: l.extend([{"dBasePrice": 5.0}, msglib.M_UnderSpecB()]), [1.0, 2.0, 3.0, 4.0, 5.0, None]),
    (lambda l: l.__iadd__(({"dBasePrice": 5.0},)), [1.0, 2.0, 3.0, 4.0, 5.0]),
    (lambda l: l.extend(l), [1.0, 2.0, 3.0, 4.0] * 2),
    (lambda l: l.resize(2), [1.0, 2.0]),
    (lambda l: l.resize(6), [1.0, 2.0, 3.0, 4.0, None, None]),
    (lambda l: l.clear(), []),
]


@pytest.mark.parametrize("change, expected", LIST_CHANGES)
def test_message_list_changes(change, expected):
    request, elements = filled_list()
    change(elements)
    assert prices(elements) == expected
    assert prices(request.maUnderSpecB) == expected
    assert msglib.M_EqStd.from_json(request.to_json()) == request


def test_message_list_queries():
    request, elements = filled_list((1.0, 2.0, 1.0))
    assert elements.index(msglib.M_UnderSpecB(dBasePrice=1.0)) == 0
    assert elements.count(msglib.M_UnderSpecB(dBasePrice=1.0)) == 2
    popped = elements.pop(1)
    assert type(popped) is msglib.M_UnderSpecB and popped.dBasePrice == 2.0
    assert "view" not in repr(popped)  # a message of its own now
    popped.dBasePrice = 7.0
    assert prices(elements) == [1.0, 1.0]
    for failing, error in ((lambda: elements.remove(msglib.M_UnderSpecB()), ValueError),
                           (lambda: elements.pop(5), IndexError),
                           (lambda: elements.sort(), TypeError),  # messages have no order
                           (lambda: elements.extend("ab"), TypeError),
                           (lambda: elements.extend({"dBasePrice": 1.0}), TypeError),
                           (lambda: elements.insert(0, msglib.M_OptStd()), TypeError),
                           (lambda: elements.extend([{}, {"dBase": 1.0}]), msglib.Error),
                           (lambda: elements.__delitem__(2), IndexError)):
        with pytest.raises(error):
            failing()
        assert prices(elements) == [1.0, 1.0]
    import collections.abc
    assert isinstance(elements, collections.abc.MutableSequence)


def test_a_key_that_changes_the_list():
    request, elements = filled_list()

    def key(e):
        elements.append()
        return e.dBasePrice or 0

    with pytest.raises(ValueError, match="changed while it was being sorted"):
        elements.sort(key=key)


@pytest.mark.parametrize("reorder", [lambda elements: elements.reverse(),
                                     lambda elements: elements.sort(key=lambda e: -(e.dBasePrice or 0)),
                                     lambda elements: elements.insert(0, elements.pop())],
                         ids=["reverse", "sort", "pop and insert"])
def test_a_key_that_reorders_the_list(reorder):
    """A key that reorders the list, keeping its length, is refused as one
    that changes its length is: the order found would be another list's."""
    request, elements = filled_list()
    before = prices(elements)
    calls = []

    def key(e):
        if not calls:
            reorder(elements)
        calls.append(e)
        return -len(calls)  # its views are gone now: an order that reads nothing of them

    with pytest.raises(ValueError, match="changed while it was being sorted"):
        elements.sort(key=key)
    assert sorted(prices(elements)) == sorted(before)


def test_value_lists_sort():
    data = msglib.M_UnderData()
    data.daCorrCoeff = [3.0, 1.0, 2.0]
    data.daCorrCoeff.sort()
    assert list(data.daCorrCoeff) == [1.0, 2.0, 3.0]
    data.daCorrCoeff.sort(key=lambda x: -x)
    assert list(data.daCorrCoeff) == [3.0, 2.0, 1.0]
    data.daCorrCoeff.sort(reverse=False)
    assert list(data.daCorrCoeff) == [1.0, 2.0, 3.0]
    with pytest.raises(TypeError):
        data.daCorrCoeff.sort(key=lambda x: "a" if x > 1 else 0)
    assert list(data.daCorrCoeff) == [1.0, 2.0, 3.0]


@pytest.mark.parametrize("kind", ["integers", "doubles"])
def test_a_key_that_changes_a_value_list(kind):
    """It makes the sort fail, as for a message list, and its change stays:
    the sorted values do not replace it."""
    cls, field = field_of_kind(kind)
    for change in (lambda values: values.append(9), lambda values: values.clear(),
                   lambda values: values.__setitem__(0, 7), lambda values: values.reverse()):
        obj = cls()
        values = getattr(obj, field.label)
        values.extend([3, 1, 2])
        expected = [3, 1, 2]
        change(expected)

        def key(x):
            if len(values) == 3 and list(values) == [3, 1, 2]:
                change(values)
            return x

        with pytest.raises(ValueError, match=f"{field.label} changed while it was being sorted"):
            values.sort(key=key)
        assert list(values) == expected
    # A list that a key leaves as it is sorts, NaN and all.
    obj = cls()
    values = getattr(obj, field.label)
    values.extend([3, 1, 2] if kind == "integers" else [math.nan, 1.0, -0.0])
    values.sort(key=lambda x: 0, reverse=True)
    assert repr(values) == ("[3, 1, 2]" if kind == "integers" else "[nan, 1.0, -0.0]")


class Appends:
    """A value whose own code (__index__, __eq__) appends 9 to a list first."""

    def __init__(self, values, index=0):
        self.values, self.index = values, index

    def append(self):
        if self.values is not None:
            self.values.append(9)
            self.values = None

    def __index__(self):
        self.append()
        return self.index

    def __eq__(self, other):
        self.append()
        return other == 1

    __hash__ = None


def appended_while_iterated(values):
    values.append(9)
    yield 5


# The other changes that go through a copy of the values, each with Python
# code that appends to the list meanwhile: the change fails, and the append
# stays, instead of the changed copy replacing it.
CHANGED_MEANWHILE = [
    ("slice assignment", "a slice of it was being written",
     lambda values: values.__setitem__(slice(0, 1), appended_while_iterated(values))),
    ("slice assignment of an index", "a slice of it was being written",
     lambda values: values.__setitem__(slice(0, 1), [Appends(values, 5)])),
    ("slice assignment, its bounds", "a slice of it was being written",
     lambda values: values.__setitem__(slice(Appends(values), 1), [5])),
    ("del", "its elements were being deleted", lambda values: values.__delitem__(Appends(values))),
    ("del of a slice", "its elements were being deleted",
     lambda values: values.__delitem__(slice(Appends(values), 1))),
    ("insert", "a value was being inserted", lambda values: values.insert(Appends(values), 5)),
    ("insert of an index", "a value was being inserted", lambda values: values.insert(0, Appends(values, 5))),
    ("pop", "an element was being popped", lambda values: values.pop(Appends(values))),
    ("remove", "the value to remove was being looked for", lambda values: values.remove(Appends(values))),
]


@pytest.mark.parametrize("kind", ["integers", "doubles"])
@pytest.mark.parametrize("change", CHANGED_MEANWHILE, ids=[case[0] for case in CHANGED_MEANWHILE])
def test_a_change_whose_code_changes_a_value_list(kind, change):
    _, doing, act = change
    cls, field = field_of_kind(kind)
    obj = cls()
    values = getattr(obj, field.label)
    values.extend([3, 1, 2])
    with pytest.raises(ValueError, match=f"^{cls.__name__}.{field.label} changed while {doing}$"):
        act(values)
    assert list(values) == [3, 1, 2, 9]


# ---- element views --------------------------------------------------------------

# Changes that remove, insert or reorder elements: the older views are gone,
# even once the list is as long as before.
GONE_AFTER = [
    ("clear", lambda r: r.maUnderSpecB.clear()),
    ("shrinking resize", lambda r: r.maUnderSpecB.resize(1)),
    ("del", lambda r: r.maUnderSpecB.__delitem__(0)),
    ("del slice", lambda r: r.maUnderSpecB.__delitem__(slice(0, 1))),
    ("pop", lambda r: r.maUnderSpecB.pop()),
    ("remove", lambda r: r.maUnderSpecB.remove(r.maUnderSpecB[2])),
    ("insert", lambda r: r.maUnderSpecB.insert(0)),
    ("reverse", lambda r: r.maUnderSpecB.reverse()),
    ("sort", lambda r: r.maUnderSpecB.sort(key=lambda e: 0)),
    ("replacing the list", lambda r: setattr(r, "maUnderSpecB", list(r.maUnderSpecB))),
    ("None", lambda r: setattr(r, "maUnderSpecB", None)),
    ("clearing the owner", lambda r: r.clear()),
    ("assigning the owner", lambda r: setattr(r.maRisklessCrv[0].mZorRateCrvB, "maRateCrvTenor", [])),
]


@pytest.mark.parametrize("name, change", GONE_AFTER, ids=[name for name, _ in GONE_AFTER])
def test_older_element_views_are_gone(name, change):
    request = msglib.M_EqStd()
    request.maUnderSpecB.extend({"dBasePrice": float(i)} for i in range(3))
    request.maRisklessCrv.append().mZorRateCrvB.maRateCrvTenor.resize(3)
    views = list(request.maUnderSpecB) + list(request.maRisklessCrv[0].mZorRateCrvB.maRateCrvTenor)
    mine = views[:3] if "owner" not in name else views[3:]
    if name == "clearing the owner":
        mine = views
    change(request)
    request.maUnderSpecB.resize(4)  # as long as before, and longer
    request.maRisklessCrv.resize(1)
    request.maRisklessCrv[0].mZorRateCrvB.maRateCrvTenor.resize(4)
    for view in mine:
        with pytest.raises(IndexError, match="is gone"):
            view.to_json()
        target = (request.maUnderSpecB if isinstance(view, msglib.M_UnderSpecB)
                  else request.maRisklessCrv[0].mZorRateCrvB.maRateCrvTenor)
        with pytest.raises(IndexError):
            target.append(view)
        assert "no longer holds" in repr(view)
    # New views see the list as it is.
    request.maUnderSpecB[0].dBasePrice = 5.0
    assert request.maUnderSpecB[0].dBasePrice == 5.0


def test_appending_and_editing_keep_views():
    request = msglib.M_EqStd()
    first = request.maUnderSpecB.append({"dBasePrice": 1.0})
    request.maUnderSpecB.append()
    request.maUnderSpecB.extend([{}, {}])
    request.maUnderSpecB.resize(6)
    request.maUnderSpecB[0] = {"dBasePrice": 2.0}
    request.maUnderSpecB[0].sCcy = "EUR"
    request.mOptStd.dStrike = 1.0
    assert first.dBasePrice == 2.0 and first.sCcy == "EUR"
    # A view of an element of another list stays too.
    data = request.maUnderData.append()
    request.maUnderSpecB.clear()
    data.dCurrentPrice = 3.0
    assert request.maUnderData[0].dCurrentPrice == 3.0
    # A gone view appended raises, even where its index is the length.
    request.maUnderSpecB.resize(1)
    gone = request.maUnderSpecB[0]
    request.maUnderSpecB.clear()
    with pytest.raises(IndexError):
        request.maUnderSpecB.append(gone)
    assert len(request.maUnderSpecB) == 0


# ---- faults that attacks found -----------------------------------------------

def test_a_misspelt_field_on_a_subclass():
    """What the README says of subclasses: one with a __dict__ keeps a
    misspelt field as a plain attribute, outside the message; one with
    __slots__ refuses it, as the message classes do; keywords are checked
    either way."""
    class Loose(msglib.M_OptStd):
        pass

    class Slotted(msglib.M_OptStd):
        __slots__ = ("desk",)

    loose = Loose()
    loose.dStrik = 1.0
    assert loose.__dict__ == {"dStrik": 1.0} and loose.to_json() == "{}"
    slotted = Slotted()
    slotted.desk = "FX"
    for obj in (slotted, msglib.M_OptStd()):
        with pytest.raises(AttributeError):
            obj.dStrik = 1.0
        assert obj.to_json() == "{}"
    for cls in (Loose, Slotted):
        with pytest.raises(TypeError, match="has no field 'dStrik'"):
            cls(dStrik=1.0)


def test_an_object_keeps_its_class():
    option = msglib.M_OptStd(dStrike=1.0)
    set_class = object.__dict__["__class__"].__set__
    with pytest.raises(TypeError):
        set_class(option, msglib.M_EqStd)
    with pytest.raises(TypeError):
        option.__class__ = msglib.M_EqStd

    class Option(msglib.M_OptStd):
        __slots__ = ()

    class Request(msglib.M_EqStd):
        __slots__ = ()

    class Loose(msglib.M_OptStd):
        pass

    moved = Option(dStrike=2.0)
    loose = Loose(dStrike=3.0)
    try:
        set_class(moved, Request)
    except TypeError:
        pass
    try:
        Loose.__bases__ = (msglib.M_EqStd,)
    except TypeError:
        pass
    for obj, label in ((moved, "maUnderData"), (moved, "mOptStd"), (loose, "maUnderData"), (loose, "mDcntCrv")):
        if isinstance(obj, msglib.M_EqStd):
            with pytest.raises(TypeError, match="does not apply to a M_OptStd object"):
                getattr(obj, label)
            with pytest.raises(TypeError, match="does not apply"):
                setattr(obj, label, None)
    assert moved.to_json() == '{"dStrike":2}' and loose.to_json() == '{"dStrike":3}'
    with pytest.raises(TypeError):
        msglib.M_OptStd.dStrike = None  # the catalogue's classes are closed


@pytest.mark.parametrize("cls", [msglib.IntList, msglib.DoubleList, msglib.MessageList])
def test_lists_are_made_by_messages_only(cls):
    for make in (lambda: cls.__new__(cls), lambda: cls(), lambda: object.__new__(cls)):
        with pytest.raises(TypeError):
            make()
    with pytest.raises(TypeError):
        type("Mine", (cls,), {})
    gc.collect()


class BadRepr(int):
    def __repr__(self):
        return "\udc80"


class BadStrRepr(str):
    def __repr__(self):
        return "\udc80"


@pytest.mark.parametrize("which", [BadRepr(99999), BadStrRepr("M_Nope"), "M_EqStd\udc80", "\udc80"])
def test_new_with_strange_names(which):
    with pytest.raises(msglib.Error) as raised:
        msglib.new(which)
    assert raised.value.code == -42
    assert (str(int(which)) if isinstance(which, int) else str.__repr__(which).encode(
        "ascii", "backslashreplace").decode()) in raised.value.text


class Floaty:
    def __float__(self):
        return 2.5


class Indexy:
    def __index__(self):
        return 7


@pytest.mark.parametrize("value, expected", [
    (2.5, 2.5), (3, 3.0), (True, 1.0), (Indexy(), 7.0), (type("F", (float,), {})(1.5), 1.5),
    (decimal.Decimal("0.1"), TypeError), (fractions.Fraction(1, 3), TypeError), (Floaty(), TypeError),
    ("1.5", TypeError), (1j, TypeError), (2**1100, OverflowError),
    (numpy.float32(0.1), float(numpy.float32(0.1))), (numpy.float16(65504), 65504.0),
    (numpy.longdouble(0.1), TypeError),
])
def test_what_doubles_take(value, expected):
    option = msglib.M_OptStd()
    data = msglib.M_UnderData()
    if isinstance(expected, type):
        with pytest.raises(expected):
            option.dStrike = value
        with pytest.raises(expected):
            data.daCorrCoeff.append(value)
        assert option.dStrike is None and len(data.daCorrCoeff) == 0
    else:
        option.dStrike = value
        data.daCorrCoeff = [value]
        assert option.dStrike == expected and type(option.dStrike) is float
        assert list(data.daCorrCoeff) == [expected]


@pytest.mark.parametrize("value", ["12", b"12", bytearray(b"12"), memoryview(b"12")])
def test_lists_refuse_texts_and_bytes(value):
    data = msglib.M_UnderData(daCorrCoeff=[1.0])
    curve = msglib.M_EqStd()
    curve.maUnderSpecB.append()
    for assign in (lambda: setattr(data, "daCorrCoeff", value), lambda: data.daCorrCoeff.extend(value),
                   lambda: data.daCorrCoeff.__setitem__(slice(0, 1), value),
                   lambda: setattr(curve, "maUnderSpecB", value), lambda: curve.maUnderSpecB.extend(value)):
        with pytest.raises(TypeError):
            assign()
    with pytest.raises(TypeError):
        curve.maUnderSpecB = ""
    assert list(data.daCorrCoeff) == [1.0] and len(curve.maUnderSpecB) == 1


def test_gone_views_say_so():
    request = msglib.M_EqStd()
    element = request.maUnderData.append()
    values, elements, member = element.daCorrCoeff, element.mVolData.maVolSurface, element.mVolData
    request.maUnderData.clear()
    for view in (values, elements, member, element):
        assert "no longer holds" in repr(view) and str(view) == repr(view)
        with pytest.raises(IndexError):
            bool(view)
    for view in (values, elements):
        with pytest.raises(IndexError):
            len(view)
    assert bool(request.maUnderData) is False and bool(request.mOptStd) is True


def test_surrogates_that_are_utf8():
    option = msglib.M_OptStd()
    with pytest.raises(ValueError, match="lone surrogates"):
        option.sOptRight = "\udcc3\udca9"
    assert option.sOptRight is None
    option.sOptRight = "a\udcff"  # a byte that is not UTF-8 stays a byte
    assert option.sOptRight == "a\udcff"


def test_minus_zero_is_a_double_in_json():
    assert msglib.M_OptStd(dStrike=-0.0).to_json() == '{"dStrike":-0.0}'


# ---- behaviours that no test checked ----------------------------------------

def test_not_equal():
    a, b = msglib.M_OptStd(dStrike=1.0), msglib.M_OptStd(dStrike=2.0)
    assert (a != b) is True and (a != copy.copy(a)) is False and (a == b) is False
    assert (a != msglib.M_UnderSpecB()) is True


def test_copies_keep_a_subclass():
    class Mine(msglib.M_OptStd):
        pass

    mine = Mine(dStrike=1.0)
    for made in (copy.copy(mine), copy.deepcopy(mine)):
        assert type(made) is Mine and made == mine and made is not mine


def test_a_message_list_against_a_longer_list():
    request, elements = filled_list((1.0, 2.0))
    same = [msglib.M_UnderSpecB(dBasePrice=1.0), msglib.M_UnderSpecB(dBasePrice=2.0)]
    assert elements == same and elements == tuple(same)
    assert elements != same + [msglib.M_UnderSpecB()]
    assert elements != same[:1]
    assert same + [msglib.M_UnderSpecB()] != elements
