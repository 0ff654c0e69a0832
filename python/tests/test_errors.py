"""What the module refuses, and how: wrong types, values out of range, unknown
names, documents that do not read, texts that cannot be written."""
import copy
import math

import msglib
import pytest
from conftest import field_of_kind, value_for


class Indexable:
    """Not an int, but usable as one."""

    def __index__(self):
        return 7


class Floatable:
    def __float__(self):
        return 2.5


def good_value(kind, field):
    if kind == "message":
        return field.member()
    if kind == "messages":
        return [field.member()]
    return value_for(kind, field.tag)


def read(obj, field):
    value = getattr(obj, field.label)
    if field.kind in ("integers", "doubles"):
        return list(value)
    if field.kind in ("message", "messages"):
        return obj.to_json()
    return value


OTHER = msglib.M_SysReject()

# Assignments that fail, per kind: the value and the exception. The field
# keeps its value.
REFUSED = [
    ("integer", 1.5, TypeError),
    ("integer", "1", TypeError),
    ("integer", 2**31, OverflowError),
    ("integer", -2**31 - 1, OverflowError),
    ("integer", 10**40, OverflowError),
    ("double", "1.5", TypeError),
    ("double", [1.5], TypeError),
    ("double", 1j, TypeError),
    ("double", 10**400, OverflowError),
    ("boolean", 1, TypeError),
    ("boolean", "true", TypeError),
    ("string", b"abc", TypeError),
    ("string", 5, TypeError),
    ("string", "a\0b", ValueError),
    ("string", "\ud800", UnicodeEncodeError),
    ("date", 20261215, TypeError),
    ("date", "2026\x001215", ValueError),
    ("integers", 5, TypeError),
    ("integers", "12", TypeError),
    ("integers", [1, "2"], TypeError),
    ("integers", [1, 2**31], OverflowError),
    ("integers", [1.0], TypeError),
    ("doubles", [1.0, "x"], TypeError),
    ("doubles", b"ab", TypeError),
    ("message", OTHER, TypeError),
    ("message", 5, TypeError),
    ("message", {"dStrik": 1.0}, msglib.Error),  # a dict reads as from_dict does
    ("message", [], TypeError),
    ("messages", [OTHER], TypeError),
    ("messages", OTHER, TypeError),
    ("messages", 5, TypeError),
]


@pytest.mark.parametrize("kind, value, error", REFUSED)
def test_refused_values_leave_the_field(kind, value, error):
    cls, field = field_of_kind(kind)
    obj = cls()
    setattr(obj, field.label, good_value(kind, field))
    before = read(obj, field)
    with pytest.raises(error):
        setattr(obj, field.label, value)
    assert read(obj, field) == before
    with pytest.raises(error):
        cls(**{field.label: value})


# Assignments that convert, per kind: the value and what reads back.
CONVERTED = [
    ("integer", True, 1),
    ("integer", Indexable(), 7),
    ("integer", -2**31, -2**31),
    ("double", 3, 3.0),
    ("double", math.nan, math.nan),
    ("string", "", None),  # a string holds a value when it is not empty
    ("date", "", ""),  # a date has a set flag of its own
    ("integers", (1, Indexable()), [1, 7]),
    ("doubles", iter([1, 2.5]), [1.0, 2.5]),
]


@pytest.mark.parametrize("kind, value, expected", CONVERTED)
def test_converted_values(kind, value, expected):
    cls, field = field_of_kind(kind)
    obj = cls()
    setattr(obj, field.label, value)
    got = read(obj, field)
    if isinstance(expected, float) and math.isnan(expected):
        assert math.isnan(got)
    else:
        assert got == expected and type(got) is type(expected)


def test_unknown_names():
    obj = msglib.M_OptStd()
    with pytest.raises(AttributeError):
        obj.dStrikePrice
    with pytest.raises(AttributeError):
        obj.dStrikePrice = 1.0  # no new attributes on a message object
    with pytest.raises(AttributeError):
        obj.__dict__
    with pytest.raises(TypeError, match="no field 'dStrikePrice'"):
        msglib.M_OptStd(dStrikePrice=1.0)
    with pytest.raises(TypeError):
        msglib.M_OptStd(1.0)
    with pytest.raises(TypeError):
        msglib.Message()
    with pytest.raises(TypeError):
        msglib.Message.from_json("{}")
    for cls in (msglib.Field, msglib.IntList, msglib.DoubleList, msglib.MessageList):
        with pytest.raises(TypeError):
            cls()  # made only by the module: an empty one would stand for nothing
    with pytest.raises(TypeError):
        copy.copy(msglib.M_OptStd.dStrike)


def test_a_field_of_one_class_on_another():
    field = msglib.M_OptStd.dStrike
    with pytest.raises(TypeError):
        field.__get__(msglib.M_EqStd(), msglib.M_EqStd)
    with pytest.raises(TypeError):
        field.__set__(object(), 1.0)
    with pytest.raises(TypeError):
        msglib.M_EqStd.mOptStd.__set__(msglib.M_OptStd(), msglib.M_OptStd())

    class Mine(msglib.M_OptStd):
        pass

    class Both(msglib.M_OptStd, msglib.M_EqStd):  # the object is an M_OptStd
        pass

    mine, both = Mine(dStrike=1.0), Both(dStrike=2.0)
    assert mine.dStrike == 1.0 and copy.copy(mine) == mine and both.dStrike == 2.0
    with pytest.raises(TypeError):
        both.mOptStd
    with pytest.raises(TypeError):
        both.maUnderSpecB = []


def test_an_object_keeps_its_class():
    """__class__ may not make an object of one class pass for another: the
    fields would be read at offsets of the other class."""
    class MyOpt(msglib.M_OptStd):
        pass

    class MyEq(msglib.M_EqStd):
        pass

    for obj, other in ((msglib.M_SysReject(), msglib.M_EqStd), (msglib.M_OptStd(), msglib.M_EqStd),
                       (MyOpt(), MyEq), (msglib.M_EqStd().mOptStd, msglib.M_SysReject)):
        before = type(obj)
        with pytest.raises(TypeError):
            obj.__class__ = other
        assert type(obj) is before
    # Between subclasses of one class of the catalogue it is Python's own.
    class OtherOpt(msglib.M_OptStd):
        pass

    mine = MyOpt(dStrike=1.0)
    mine.__class__ = OtherOpt
    assert type(mine) is OtherOpt and mine.dStrike == 1.0


class Item:
    pass


class Trade:
    pass


# Texts that name a class take the article its name asks for.
NAMED = [
    (lambda: msglib.M_OptStd.from_dict({"sOptRight": Item()}), "expected a string, found an Item"),
    (lambda: msglib.M_OptStd.from_dict({"sOptRight": Trade()}), "expected a string, found a Trade"),
    (lambda: msglib.M_OptStd.from_dict({"sOptRight": ...}), "expected a string, found an ellipsis"),
    (lambda: msglib.M_OptStd(sOptRight=Item()), "expected a string, found an Item"),
    (lambda: msglib.M_OptStd.dStrike.__get__(7, int), "does not apply to an int object"),
    (lambda: msglib.M_OptStd.dStrike.__get__(Trade(), Trade), "does not apply to a Trade object"),
    (lambda: setattr(msglib.M_OptStd(), "__class__", int), "a msglib.M_OptStd object cannot become an int object"),
    (lambda: setattr(msglib.M_EqStd(), "mOptStd", 5), "takes a M_OptStd, a dict or None"),
]


@pytest.mark.parametrize("make, text", NAMED)
def test_the_article_of_a_class(make, text):
    with pytest.raises((TypeError, ValueError)) as raised:
        make()
    assert text in str(raised.value)


@pytest.mark.parametrize("which, error", [
    ("M_NoSuchClass", msglib.Error),
    ("M_EqStd\0", msglib.Error),
    (99999, msglib.Error),
    (-1, msglib.Error),
    (2**70, msglib.Error),
    (3540.0, TypeError),
    (True, TypeError),
    (None, TypeError),
])
def test_new_of_an_unknown_class(which, error):
    with pytest.raises(error) as raised:
        msglib.new(which)
    if error is msglib.Error:
        assert raised.value.code == -42
        assert repr(which) in raised.value.text


def test_the_error_class():
    assert issubclass(msglib.Error, ValueError)
    error = msglib.Error(-40, "a text")
    assert (error.code, error.text, str(error)) == (-40, "a text", "a text")


# Documents that do not read, and the end of the error text: the field's path
# and the byte offset, where the token that fails begins.
BAD_DOCUMENTS = [
    ('{"mOptStd": {"dStrike": "x"}}', "at mOptStd.dStrike (byte 24)"),
    ('{"mOptStd": {"dStrikePrice": 1}}', "at mOptStd (byte 13)"),
    ('{"maUnderSpecB": [{}, {"dBasePrice": true}]}', "at maUnderSpecB[1].dBasePrice (byte 37)"),
    ('{"mOptStd": {"sOptRight": "C", "sOptRight": "P"}}', "at mOptStd (byte 31)"),
    ('{} {}', "(byte 3)"),
    ('{"mOptStd": ', "at mOptStd (byte 12)"),
    ('', "(byte 0)"),
    ('[]', "(byte 0)"),
    (b'{"mOptStd": {"sOptRight": "\xff"}}', "at mOptStd.sOptRight (byte 26)"),
]


@pytest.mark.parametrize("text, where", BAD_DOCUMENTS)
def test_documents_that_do_not_read(text, where):
    with pytest.raises(msglib.Error) as raised:
        msglib.M_EqStd.from_json(text)
    assert raised.value.code == -40
    assert raised.value.text.startswith("M_EqStd: ") and raised.value.text.endswith(where)
    assert isinstance(raised.value, ValueError)


def test_from_json_takes_text():
    assert msglib.M_OptStd.from_json(bytearray(b'{"dStrike": 1}')).dStrike == 1.0
    assert msglib.M_OptStd.from_json(memoryview(b'{"dStrike": 2}')).dStrike == 2.0
    with pytest.raises(TypeError):
        msglib.M_OptStd.from_json(5)
    with pytest.raises(TypeError):
        msglib.M_OptStd.from_json({"dStrike": 2})
    # Lone surrogates make no document, those that stand for a byte
    # (\udcff) or for none: the reader says where they stand.
    for text, path, char_offset in (('{"sOptRight": "\udcff"}', "sOptRight", 14),
                                    ('{"sOptRight": "\ud800"}', "sOptRight", 14),
                                    ('{"sOptRight": "\udfff"}', "sOptRight", 14),
                                    ('{"sOptRight": "ab\ud83d\ude00"}', "sOptRight", 14),  # a pair, each alone
                                    ('{"\ud800": 1}', "", 1)):
        with pytest.raises(msglib.Error) as raised:
            msglib.M_OptStd.from_json(text)
        assert (raised.value.code, raised.value.path, raised.value.char_offset) == (-40, path, char_offset), text


def test_text_that_is_not_utf8():
    # Bytes that are not UTF-8 read as lone surrogates and write back as the
    # same bytes, which JSON cannot carry.
    doc = msglib.M_EqStd()
    doc.mOptStd.sOptRight = "C\udcff"
    assert doc.mOptStd.sOptRight == "C\udcff"
    assert "[C\udcff]" in doc.dump()
    with pytest.raises(msglib.Error) as raised:
        doc.to_json()
    assert raised.value.code == -41
    assert "mOptStd.sOptRight" in raised.value.text
    doc.mOptStd.sOptRight = "C"
    assert doc.to_json() == '{"mOptStd":{"sOptRight":"C"}}'
