"""Every class of the dictionary through the Python module: made, every field
set and read back through its attribute, JSON both ways, copies, equality and
the dump against the C++ library's."""
import copy
import os

import msglib
import pytest
from conftest import SCALAR_KINDS, check_filled, cpp_dumps, fields_of, value_for

CLASSES = msglib.classes()


def dictionary_classes():
    """{class name: number} of the family files (MSGLIB_DICTIONARY_FILES,
    separated by "|"), each a line 'message <number> <class> ...'."""
    classes = {}
    for path in os.environ["MSGLIB_DICTIONARY_FILES"].split("|"):
        with open(path, encoding="utf-8") as family:
            for line in family:
                words = line.split("#", 1)[0].split()
                if words[:1] == ["message"]:
                    classes[words[2]] = int(words[1])
    return classes


def test_the_classes_are_the_catalogue():
    names = [cls.__name__ for cls in CLASSES]
    assert {cls.__name__: cls.number for cls in CLASSES} == dictionary_classes()
    assert names == sorted(names, key=str.encode)
    for cls in CLASSES:
        assert getattr(msglib, cls.__name__) is cls
        assert issubclass(cls, msglib.Message) and cls.__module__ == "msglib"
        assert msglib.new(cls.__name__).__class__ is cls
        assert msglib.new(cls.number).__class__ is cls
    assert len({cls.number for cls in CLASSES}) == len(CLASSES)


def test_fresh_objects():
    for cls in CLASSES:
        obj = cls()
        assert isinstance(obj, cls)
        assert obj.to_json() == "{}"
        assert obj == cls.from_json("{}")
        assert repr(obj) == f"{cls.__name__}()"
        for field in fields_of(cls):
            value = getattr(obj, field.label)
            if field.kind in SCALAR_KINDS:
                assert value is None, field
            elif field.kind == "message":
                assert type(value) is field.member
            else:
                assert len(value) == 0, field
        assert set(cls.fields) <= set(dir(obj))


def test_fields_read_back(filled):
    for obj in filled:
        check_filled(obj)


def test_json_round_trip(filled):
    for obj in filled:
        cls = type(obj)
        text = obj.to_json()
        again = cls.from_json(text)
        assert again == obj, cls
        assert again.to_json() == text
        assert cls.from_json(obj.to_json(pretty=True)) == obj
        assert cls.from_json(text.encode()) == obj


def test_copies_are_deep(filled):
    for obj in filled:
        for made in (copy.copy(obj), copy.deepcopy(obj)):
            assert made == obj and made is not obj and type(made) is type(obj)
            assert made.dump() == obj.dump()
        # Emptying the copy, down to its lists' elements, leaves the original.
        made = copy.deepcopy(obj)
        before = obj.to_json()
        unset(made, deep=True)
        assert made == type(obj)()
        assert obj.to_json() == before


def unset(obj, deep=False):
    """Unsets every field through the attributes; deep, the fields of
    sub-messages and list elements first, one by one."""
    for field in fields_of(type(obj)):
        if deep and field.kind == "message":
            unset(getattr(obj, field.label), deep)
        elif deep and field.kind == "messages":
            for element in getattr(obj, field.label):
                unset(element, deep)
            getattr(obj, field.label).clear()
        elif deep and field.kind in ("integers", "doubles"):
            getattr(obj, field.label).clear()
        else:
            setattr(obj, field.label, None)


def test_unsetting_every_field(filled):
    for obj in filled:
        made = copy.copy(obj)
        unset(made)
        assert made == type(obj)()
        assert made.to_json() == "{}"


def test_keywords_set_fields():
    for cls in CLASSES:
        values = {f.label: value_for(f.kind, f.tag) for f in fields_of(cls) if f.kind not in ("message", "messages")}
        by_keyword = cls(**values)
        by_attribute = cls()
        for label, value in values.items():
            setattr(by_attribute, label, value)
        assert by_keyword == by_attribute


def test_dump_is_the_cpp_dump(filled):
    fresh = [cls() for cls in CLASSES]
    objects = filled + fresh
    assert [obj.dump() for obj in objects] == cpp_dumps(objects)
