"""One conversion for every road a value takes into a field: assignment,
keywords, dicts (from_dict, and dicts in constructors, assignments and lists)
and list views. Each road takes the same values, numpy's and pandas' among
them, and refuses the others with the same text, whose path runs from the
object that the caller passed."""
import math
import re

import msglib
import numpy
import pandas
import pytest

from conftest import field_of_kind, fields_of, nested_field


def outcome(road):
    """What a road did: ("ok", the value read back) or the error's class and
    its text without the class it names first and the path it names last."""
    try:
        return "ok", road()
    except (TypeError, ValueError, OverflowError) as error:
        text = error.text if isinstance(error, msglib.Error) else str(error)
        if isinstance(error, UnicodeEncodeError):
            text = error.reason
        found = re.fullmatch(r"(\w+): (.*) at (\S+)", text)
        assert found, text
        return type(error), found.group(2), found.group(1), found.group(3)


def roads(kind, value):
    """What each road does with the value for a field of the kind, and the
    class and path that its refusal should name: the plain roads
    (assignment, keyword, and for a number a value list's append and item
    assignment) and the dict roads (from_dict, and a dict for the
    sub-message in a constructor and an assignment, or for an element in a
    message list's append and item assignment)."""
    owner, sub, label = nested_field(kind)
    cls = getattr(owner, sub).member
    lister, listed, listed_label = nested_field(kind, "messages")

    def assigned():
        obj = cls()
        setattr(obj, label, value)
        return getattr(obj, label)

    def assigned_below():
        obj = owner()
        setattr(getattr(obj, sub), label, value)
        return getattr(getattr(obj, sub), label)

    def element_assigned():
        elements = getattr(lister(), listed)
        elements.append()
        elements[0] = {listed_label: value}
        return getattr(elements[0], listed_label)

    below, in_list = (owner.__name__, f"{sub}.{label}"), (lister.__name__, f"{listed}[0].{listed_label}")
    plain = {
        "assignment": (outcome(assigned), (cls.__name__, label)),
        "keyword": (outcome(lambda: getattr(cls(**{label: value}), label)), (cls.__name__, label)),
        "assignment below": (outcome(assigned_below), (cls.__name__, label)),
    }
    if kind in ("integer", "double"):
        holder, values = field_of_kind(kind + "s")

        def list_changed(change):
            numbers = getattr(holder(), values.label)
            change(numbers)
            return numbers[0]

        plain["list append"] = (outcome(lambda: list_changed(lambda n: n.append(value))),
                                (holder.__name__, f"{values.label}[0]"))
        plain["list item assigned"] = (outcome(lambda: list_changed(lambda n: (n.append(0), n.__setitem__(0, value)))),
                                       (holder.__name__, f"{values.label}[0]"))
    dicts = {
        "from_dict": (outcome(lambda: getattr(cls.from_dict({label: value}), label)), (cls.__name__, label)),
        "dict in a constructor": (outcome(lambda: getattr(getattr(owner(**{sub: {label: value}}), sub), label)), below),
        "dict assigned": (outcome(lambda: getattr(getattr(setattr(o := owner(), sub, {label: value}) or o, sub), label)),
                          below),
        "dict in from_dict": (outcome(lambda: getattr(getattr(owner.from_dict({sub: {label: value}}), sub), label)),
                              below),
        "dict appended to a list": (outcome(lambda: getattr(getattr(lister(), listed).append({listed_label: value}),
                                                            listed_label)), in_list),
        "dict assigned in a list": (outcome(element_assigned), in_list),
    }
    return plain, dicts


# A class made from numpy.float32, whose own __float__ says otherwise, and
# one made from that class in turn.
Single = type("Single", (numpy.float32,), {"__float__": lambda self: 99.0})
SingleOfSingle = type("SingleOfSingle", (Single,), {})

# Per kind, a value and what every road reads back: the same value, or the
# same refusal (the error's class on the plain roads, and its text).
# numpy.bool_ counts as bool does, which is a number when assigned and none in
# a dict (JSON's true is no number).
CASES = [
    ("integer", numpy.int64(-7), -7, -7),
    ("integer", numpy.int32(2**31 - 1), 2**31 - 1, 2**31 - 1),
    ("integer", numpy.uint8(200), 200, 200),
    ("integer", True, 1, "expected an integer, found a boolean"),
    ("integer", numpy.bool_(True), 1, "expected an integer, found a boolean"),
    # A float is named as Python names it, a NaN (a gap in a pandas column)
    # and an infinity apart.
    ("integer", numpy.float64(2.0), "expected an integer, found a float", None),
    ("integer", 1.5, "expected an integer, found a float", None),
    ("integer", numpy.float64("nan"), "expected an integer, found NaN", None),
    ("integer", numpy.float32("nan"), "expected an integer, found NaN", None),
    ("integer", -math.inf, "expected an integer, found an infinity", None),
    ("integer", numpy.float16("inf"), "expected an integer, found an infinity", None),
    ("integer", numpy.int64(2**31), (OverflowError, "the integer is outside the int range"), None),
    ("integer", numpy.int64(-2**31), -2**31, -2**31),
    ("integer", numpy.int32(-2**31), -2**31, -2**31),
    ("integer", numpy.int64(-2**31 - 1), (OverflowError, "the integer is outside the int range"), None),
    ("integer", numpy.float32(2.0), "expected an integer, found a float", None),
    ("integer", "3", "expected an integer, found a string", None),
    ("double", numpy.float64(2.5), 2.5, 2.5),
    ("double", numpy.int64(3), 3.0, 3.0),
    ("double", numpy.bool_(False), 0.0, "expected a number, found a boolean"),
    ("double", False, 0.0, "expected a number, found a boolean"),
    # numpy.float32 and numpy.float16 convert exactly, numpy.longdouble would
    # round; a class made from numpy.float32, at any depth, is read as one,
    # not through its own __float__.
    ("double", numpy.float32(0.1), float(numpy.float32(0.1)), float(numpy.float32(0.1))),
    ("double", numpy.float16(-0.1), float(numpy.float16(-0.1)), float(numpy.float16(-0.1))),
    ("double", numpy.float32("nan"), math.nan, math.nan),
    ("double", Single(1.5), 1.5, 1.5),
    ("double", SingleOfSingle(2.5), 2.5, 2.5),
    ("double", numpy.longdouble(0.5), f"expected a number, found a numpy.{numpy.longdouble.__name__}", None),
    ("double", 10**400, (OverflowError, "the number is too large for a double"), None),
    ("double", "Infinity", "expected a number, found a string", math.inf),
    # A dict takes three texts for a double: any other is shown, as a key is.
    ("double", "nan", "expected a number, found a string",
     'expected a number, or "NaN", "Infinity" or "-Infinity", found the string "nan"'),
    ("double", "", "expected a number, found a string",
     'expected a number, or "NaN", "Infinity" or "-Infinity", found the string ""'),
    # A str of a subclass is read as the str it holds.
    ("double", numpy.str_("NaN"), "expected a number, found a string", math.nan),
    ("double", numpy.str_("-Infinity"), "expected a number, found a string", -math.inf),
    ("double", "\x07" + "9" * 40, "expected a number, found a string",
     'expected a number, or "NaN", "Infinity" or "-Infinity", found the string "\\x07' + "9" * 31 + '..."'),
    ("double", 1j, "expected a number, found a complex", None),
    ("boolean", numpy.bool_(True), True, True),
    ("boolean", numpy.bool_(False), False, False),
    ("boolean", 1, "expected true or false, found a number", None),
    ("boolean", numpy.int64(0), "expected true or false, found a number", None),
    ("boolean", numpy.float32(1.0), "expected true or false, found a number", None),
    ("string", "\udcff\u00e9", "\udcff\u00e9", "\udcff\u00e9"),  # a byte that is not UTF-8, then é
    ("string", numpy.str_("CALL"), "CALL", "CALL"),
    ("string", "\udcc3\udca9", (ValueError, "a text takes lone surrogates only as they stand for bytes that are "
                                            "not UTF-8"), None),
    ("string", "\ud800", (UnicodeEncodeError, "a text takes lone surrogates only as they stand for bytes that are "
                                              "not UTF-8"), None),
    ("string", "a\0b", (ValueError, "a text cannot hold \\u0000"), None),
    ("string", 5, "expected a string, found a number", None),
    ("date", numpy.str_("20270115"), "20270115", "20270115"),
    ("date", "\udcff", "\udcff", "\udcff"),
]


def expectation(expected):
    """An expected outcome as outcome() gives it, but for the class and
    path, which depend on the road: a value, or (error class, text)."""
    if isinstance(expected, tuple):
        return expected
    if isinstance(expected, str) and expected.startswith("expected "):
        return TypeError, expected
    return "ok", expected


@pytest.mark.parametrize("kind, value, plain, from_dicts", CASES,
                         ids=[f"{c[0]}-{type(c[1]).__name__}-{c[1]!r}"[:60] for c in CASES])
def test_every_road_converts_alike(kind, value, plain, from_dicts):
    plain_roads, dict_roads = roads(kind, value)
    if from_dicts is None:
        from_dicts = plain
    for expected, got in ((plain, plain_roads), (from_dicts, dict_roads)):
        expected = expectation(expected)
        for road, (result, (root_expected, path_expected)) in got.items():
            if expected[0] == "ok":
                assert result[0] == "ok" and type(result[1]) is type(expected[1]), road
                assert result[1] == expected[1] or (math.isnan(result[1]) and math.isnan(expected[1])), road
                continue
            error, text, root, path = result
            assert text == expected[1], road
            # The path from the object the caller passed.
            assert (root, path) == (root_expected, path_expected), road
            if got is dict_roads:
                assert error is msglib.Error, road
            else:
                assert error is expected[0], road


def test_lists_convert_alike():
    """Value lists and message lists take what fields take, and their
    errors name the element."""
    request = msglib.M_EqStd()
    data = request.maUnderData.append()
    values = numpy.array([1.5, 2.0])
    data.daCorrCoeff = values
    data.daCorrCoeff.append(numpy.int64(3))
    data.daCorrCoeff.extend(numpy.array([4, 5], dtype=numpy.int16))
    assert list(data.daCorrCoeff) == [1.5, 2.0, 3.0, 4.0, 5.0]
    assert msglib.M_UnderData.from_dict({"daCorrCoeff": values}).daCorrCoeff == [1.5, 2.0]
    assert msglib.M_EqStd(maUnderData=({"daCorrCoeff": v} for v in (values,))).maUnderData[0].daCorrCoeff == [1.5, 2.0]
    problem = "expected a number, found null"
    for change, path in ((lambda: data.daCorrCoeff.append(None), "daCorrCoeff[5]"),
                         (lambda: data.daCorrCoeff.extend([1, None]), "daCorrCoeff[6]"),
                         (lambda: data.daCorrCoeff.__setitem__(-1, None), "daCorrCoeff[4]"),
                         (lambda: setattr(data, "daCorrCoeff", [0, None]), "daCorrCoeff[1]")):
        with pytest.raises(TypeError) as raised:
            change()
        assert str(raised.value) == f"M_UnderData: {problem} at {path}"
    for change, path in ((lambda: request.maUnderData.append({"daCorrCoeff": [1, None]}), "maUnderData[1]"),
                         (lambda: request.maUnderData.insert(-1, {"daCorrCoeff": [1, None]}), "maUnderData[0]"),
                         (lambda: request.maUnderData.extend([{}, {"daCorrCoeff": [1, None]}]), "maUnderData[2]"),
                         (lambda: request.maUnderData.__setitem__(-1, {"daCorrCoeff": [1, None]}), "maUnderData[0]"),
                         (lambda: setattr(request, "maUnderData", [{}, {"daCorrCoeff": [1, None]}]), "maUnderData[1]"),
                         (lambda: msglib.M_EqStd(maUnderData=[{"daCorrCoeff": [1, None]}]), "maUnderData[0]"),
                         (lambda: msglib.M_EqStd.from_dict({"maUnderData": [{"daCorrCoeff": [1, None]}]}),
                          "maUnderData[0]")):
        with pytest.raises(msglib.Error) as raised:
            change()
        assert raised.value.text == f"M_EqStd: {problem} at {path}.daCorrCoeff[1]"
        assert raised.value.path == f"{path}.daCorrCoeff[1]"
    assert len(request.maUnderData) == 1 and data.daCorrCoeff == [1.5, 2.0, 3.0, 4.0, 5.0]


# Values whose own conversion raises (a one-element numpy array has
# __index__, which raises TypeError), and the problem that a dict's error
# names: a dict raises msglib.Error with the path, chained to the error, as
# `raise ... from` chains it; an assignment raises the error itself.
class Unconvertible:
    def __init__(self, error):
        self.error = error

    def __index__(self):
        raise self.error


class Unlistable:
    def __init__(self, error):
        self.error = error

    def __iter__(self):
        raise self.error


RAISED = [
    ("integer", lambda: numpy.array([1]), TypeError, "expected an integer, found a numpy.ndarray whose __index__"),
    ("double", lambda: numpy.array([1.5]), TypeError, "expected a number, found a numpy.ndarray whose __index__"),
    ("integer", lambda: Unconvertible(LookupError("no")), LookupError, "expected an integer, found an Unconvertible "
                                                                        "whose __index__"),
    ("doubles", lambda: Unlistable(ValueError("gone")), ValueError, "expected an array of numbers, found an "
                                                                     "Unlistable whose iteration"),
]


@pytest.mark.parametrize("kind, make, error, problem", RAISED, ids=[f"{c[0]}-{c[2].__name__}" for c in RAISED])
def test_a_value_that_raises(kind, make, error, problem):
    owner, sub, label = nested_field(kind)
    cls = getattr(owner, sub).member
    lister, listed, listed_label = nested_field(kind, "messages")
    for read, root, path in (
            (lambda: cls.from_dict({label: make()}), cls, label),
            (lambda: owner(**{sub: {label: make()}}), owner, f"{sub}.{label}"),
            (lambda: setattr(owner(), sub, {label: make()}), owner, f"{sub}.{label}"),
            (lambda: owner.from_dict({sub: {label: make()}}), owner, f"{sub}.{label}"),
            (lambda: getattr(lister(), listed).append({listed_label: make()}), lister, f"{listed}[0].{listed_label}")):
        with pytest.raises(msglib.Error) as raised:
            read()
        assert raised.value.text == f"{root.__name__}: {problem} raised {error.__name__} at {path}"
        assert raised.value.path == path
        cause = raised.value.__cause__
        assert type(cause) is error and raised.value.__context__ is cause and raised.value.__suppress_context__
    if kind != "doubles":
        for assign in (lambda: setattr(cls(), label, make()), lambda: cls(**{label: make()})):
            with pytest.raises(error) as raised:
                assign()
            assert type(raised.value) is error


class Outer:
    class Nested(LookupError):
        """A class inside a class: its __qualname__ is Outer.Nested."""


# The error's class by the last part of its name: its name holds a dot where
# a class is made with its module's name in it.
NAMED_ERRORS = [(type("desk.Refusal", (LookupError,), {}), "Refusal"), (Outer.Nested, "Nested")]


@pytest.mark.parametrize("error, shown", NAMED_ERRORS, ids=[e[0].__name__ for e in NAMED_ERRORS])
def test_a_raised_error_is_named_by_the_last_part_of_its_name(error, shown):
    for kind, make, what in (("integer", Unconvertible, "__index__"), ("doubles", Unlistable, "iteration")):
        owner, sub, label = nested_field(kind)
        with pytest.raises(msglib.Error) as raised:
            owner.from_dict({sub: {label: make(error("no"))}})
        assert raised.value.text.endswith(f" whose {what} raised {shown} at {sub}.{label}"), raised.value.text
        assert type(raised.value.__cause__) is error


@pytest.mark.parametrize("error", [MemoryError, KeyboardInterrupt, SystemExit])
def test_what_no_refusal_is_goes_on(error):
    """MemoryError, and what is no Exception, leave a dict as they are,
    from a value or a key."""
    cls, field = field_of_kind("integer")
    with pytest.raises(error):
        cls.from_dict({field.label: Unconvertible(error())})
    owner, sub, label = nested_field("doubles")
    with pytest.raises(error):
        owner.from_dict({sub: {label: Unlistable(error())}})
    for method in ("__hash__", "__eq__"):
        key = Raising(field.label, method, error())
        d = {key: 1}
        key.armed = True
        for read in (lambda: cls.from_dict(d), lambda: cls(**d)):
            with pytest.raises(error) as raised:
                read()
            assert raised.value is key.error


class Raising(str):
    """A label whose __hash__ or __eq__ (which a lookup calls for a key of the
    label's hash) raises the error once armed: its dict is made first."""
    def __new__(cls, label, method, error):
        key = super().__new__(cls, label)
        key.method, key.error, key.armed = method, error, False
        return key

    def __hash__(self):
        if self.armed and self.method == "__hash__":
            raise self.error
        return str.__hash__(self)

    def __eq__(self, other):
        if self.armed and self.method == "__eq__":
            raise self.error
        return str.__eq__(self, other)


# The roads that read a dict's keys, a read of a dict of one key, and the
# class and path of its error (the dict's). A keyword's key is an
# assignment's name: its error passes as a keyword value's does.
KEY_ROADS = [
    ("from_dict", "dStrike", lambda d: msglib.M_OptStd.from_dict(d), "M_OptStd", ""),
    ("dict in from_dict", "dStrike", lambda d: msglib.M_EqStd.from_dict({"mOptStd": d}), "M_EqStd", "mOptStd"),
    ("dict in a constructor", "dStrike", lambda d: msglib.M_EqStd(mOptStd=d), "M_EqStd", "mOptStd"),
    ("dict assigned", "dStrike", lambda d: setattr(msglib.M_EqStd(), "mOptStd", d), "M_EqStd", "mOptStd"),
    ("dict appended", "dBasePrice", lambda d: msglib.M_EqStd().maUnderSpecB.append(d), "M_EqStd", "maUnderSpecB[0]"),
    ("dict inserted", "dBasePrice", lambda d: msglib.M_EqStd(maUnderSpecB=[{}]).maUnderSpecB.insert(0, d), "M_EqStd",
     "maUnderSpecB[0]"),
    ("dict assigned in a list", "dBasePrice",
     lambda d: msglib.M_EqStd(maUnderSpecB=[{}]).maUnderSpecB.__setitem__(0, d), "M_EqStd", "maUnderSpecB[0]"),
    ("dicts in a constructor", "dBasePrice", lambda d: msglib.M_EqStd(maUnderSpecB=[{}, d]), "M_EqStd",
     "maUnderSpecB[1]"),
    ("dicts extending a list", "dBasePrice", lambda d: msglib.M_EqStd().maUnderSpecB.extend([{}, d]), "M_EqStd",
     "maUnderSpecB[1]"),
    ("keywords", "dStrike", lambda d: msglib.M_OptStd(**d), None, None),
]


@pytest.mark.parametrize("method", ["__hash__", "__eq__"])
@pytest.mark.parametrize("road, label, read, root, path", KEY_ROADS, ids=[r[0] for r in KEY_ROADS])
def test_a_key_that_raises(method, road, label, read, root, path):
    """The error of a key's own __hash__ or __eq__ is a value's own error's:
    msglib.Error with the dict's path, chained to it, in a dict; as it is
    for a keyword."""
    key = Raising(label, method, ArithmeticError("no"))
    d = {key: 2.5}
    read(d)  # unarmed, it reads as its label
    key.armed = True
    if root is None:
        with pytest.raises(ArithmeticError):
            read(d)
        return
    with pytest.raises(msglib.Error) as raised:
        read(d)
    at = f" at {path}" if path else ""
    assert raised.value.text == (f'{root}: the key "{label}" is a Raising whose __hash__ or __eq__ raised '
                                 f"ArithmeticError{at}")
    assert raised.value.path == path
    cause = raised.value.__cause__
    assert cause is key.error and raised.value.__context__ is cause and raised.value.__suppress_context__


def test_dicts_take_what_keywords_take():
    """A dict's values for sub-messages and lists are what the keywords
    take: message objects of the class, iterables other than texts and dicts."""
    option = msglib.M_OptStd(dStrike=1.5)
    element = msglib.M_UnderSpecB(dBasePrice=2.0)
    d = {"mOptStd": option, "maUnderSpecB": (element, {"sCcy": "EUR"}),
         "maUnderData": [{"daCorrCoeff": range(1, 3)}]}
    assert msglib.M_EqStd.from_dict(d) == msglib.M_EqStd(**d)
    made = msglib.M_EqStd.from_dict(dict(d, maUnderData=[{"daCorrCoeff": iter([1, 2])}]))
    assert made.mOptStd == option and made.maUnderSpecB[0] == element and made.maUnderData[0].daCorrCoeff == [1, 2]
    # set_fields() gives views and lists, which read back.
    assert msglib.M_EqStd.from_dict(made.set_fields()) == made
    for value, found in (({"mOptStd": element}, "a M_UnderSpecB"), ({"maUnderSpecB": "ab"}, "a string"),
                         ({"maUnderSpecB": {"sCcy": "EUR"}}, "an object"), ({"maUnderSpecB": [option]}, "a M_OptStd")):
        with pytest.raises(msglib.Error, match=f"found {found}"):
            msglib.M_EqStd.from_dict(value)


def test_texts_that_are_not_utf8_go_round():
    """A text of bytes that are not UTF-8 reads as lone surrogates, and goes
    back through to_dict and from_dict as its bytes, as through attributes."""
    request = msglib.M_EqStd()
    request.mOptStd.sOptRight = "caf\udce9"  # Latin-1's é
    request.maUnderSpecB.append().sCcy = "\udcff"
    assert msglib.M_EqStd.from_dict(request.to_dict()) == request
    assert msglib.M_EqStd(**request.to_dict()) == request
    with pytest.raises(msglib.Error):
        request.to_json()  # JSON carries UTF-8 only


def pandas_rows(frame):
    """The rows of a DataFrame as dicts of what pandas hands out: numpy's
    scalars from a row's Series (.iloc) and from .at, Python's from .values."""
    for i in range(len(frame)):
        yield dict(frame.iloc[i].items())
        yield {column: frame.at[frame.index[i], column] for column in frame.columns}
        yield dict(zip(frame.columns, frame.values[i]))


def test_a_dataframe_goes_back_through_from_dict():
    cls = next(c for c in msglib.classes()
               if {"integer", "double", "boolean", "string"} <= {f.kind for f in fields_of(c)})
    by_kind = {f.kind: f.label for f in reversed(fields_of(cls))}
    objects = [cls(**{by_kind["integer"]: i, by_kind["double"]: i / 4, by_kind["boolean"]: i % 2 == 0,
                      by_kind["string"]: f"S{i}"}) for i in range(3)]
    frame = pandas.DataFrame([o.to_dict() for o in objects])
    assert {type(v) for v in frame.iloc[0]} >= {numpy.int64, numpy.float64, numpy.bool_}
    rows = list(pandas_rows(frame))
    assert all(cls.from_dict(row) == objects[i // 3] for i, row in enumerate(rows))
    assert all(cls(**row) == objects[i // 3] for i, row in enumerate(rows))
    assert [cls.from_dict(r) for r in frame.to_dict("records")] == objects


def test_pandas_nullable_integers():
    # A nullable integer column ("Int64") holds its gaps as pandas.NA, which
    # an integer refuses; converted to objects with None for the gaps, as the
    # README says, each row reads, its gaps unset.
    cls = next(c for c in msglib.classes() if {"integer", "double"} <= {f.kind for f in fields_of(c)})
    integer, double = (next(f.label for f in fields_of(cls) if f.kind == kind) for kind in ("integer", "double"))
    frame = pandas.DataFrame({integer: pandas.array([1, None], dtype="Int64"), double: [0.5, None]})
    with pytest.raises(msglib.Error, match=f"expected an integer, found a NAType at {integer}$"):
        cls.from_dict(frame.to_dict("records")[1])
    rows = frame.astype(object).where(frame.notna(), None).to_dict("records")
    assert [cls.from_dict(row) for row in rows] == [cls(**{integer: 1, double: 0.5}), cls()]
