"""What the tests of the Python module share: a value for every kind of field,
and an object filled through its attributes and read back the same way."""
import math
import os
import struct
import subprocess

import msglib
import pytest

# The kinds whose fields read as plain values.
SCALAR_KINDS = ("integer", "double", "string", "date", "boolean")
# Sub-message arrays get elements down to this depth.
LIST_DEPTH = 2


def value_for(kind, tag):
    """A value for a field of the kind, chosen by its tag so that the values
    run across the kind's range: the int limits, doubles that print long,
    infinities and -0.0, texts beyond ASCII."""
    if kind == "integer":
        return (tag, -2**31, 2**31 - 1)[tag % 3]
    if kind == "double":
        return (tag + 0.1, -1e308, 5e-324, math.inf, -0.0)[tag % 5]
    if kind == "string":
        return f"S{tag}.\u00e9\u20ac"
    if kind == "date":
        return f"2026{tag % 10000:04d}"
    if kind == "boolean":
        return tag % 2 == 0
    if kind == "integers":
        return [tag, -2**31, 2**31 - 1]
    if kind == "doubles":
        return [tag * 0.5, 1e-3, -math.inf]
    raise AssertionError(kind)


def fields_of(cls):
    """The field descriptors of a class, in declaration order."""
    return [getattr(cls, label) for label in cls.fields]


def fill(obj, depth=0):
    """Sets every field through the attributes: values by tag, sub-messages
    filled in turn, two elements in each sub-message array."""
    for field in fields_of(type(obj)):
        if field.kind == "message":
            fill(getattr(obj, field.label), depth + 1)
        elif field.kind == "messages":
            if depth < LIST_DEPTH:
                elements = getattr(obj, field.label)
                for _ in range(2):
                    fill(elements.append(), depth + 1)
        else:
            setattr(obj, field.label, value_for(field.kind, field.tag))


def same_value(a, b):
    """Equality of values and of their types, which tells -0.0 from 0.0."""
    if isinstance(a, float) and isinstance(b, float):
        return struct.pack("<d", a) == struct.pack("<d", b)
    if isinstance(a, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(same_value(x, y) for x, y in zip(a, b))
    return type(a) is type(b) and a == b


def check_filled(obj, depth=0):
    """Reads back what fill set, through the attributes."""
    for field in fields_of(type(obj)):
        value = getattr(obj, field.label)
        if field.kind == "message":
            assert type(value) is field.member
            check_filled(value, depth + 1)
        elif field.kind == "messages":
            assert len(value) == (2 if depth < LIST_DEPTH else 0), field
            for element in value:
                assert type(element) is field.member
                check_filled(element, depth + 1)
        elif field.kind in ("integers", "doubles"):
            assert same_value(list(value), value_for(field.kind, field.tag)), field
        else:
            assert same_value(value, value_for(field.kind, field.tag)), field


def field_of_kind(kind):
    """The first class, in name order, with a field of the kind, and that
    field."""
    for cls in msglib.classes():
        for field in fields_of(cls):
            if field.kind == kind:
                return cls, field
    raise AssertionError(f"no field of kind {kind}")


def nested_field(kind, holder="message"):
    """The first class, by name, with a sub-message (or, with holder
    "messages", a message list) whose member has a field of the kind: the
    class, the holder's label, and the field's label."""
    for owner in msglib.classes():
        for sub in fields_of(owner):
            if sub.kind == holder:
                for field in fields_of(sub.member):
                    if field.kind == kind:
                        return owner, sub.label, field.label
    raise AssertionError(f"no {holder} field has a member with a field of kind {kind}")


def cpp_dumps(objects):
    """The C++ library's Dump of each object's JSON document, read in C++."""
    lines = "".join(f"{type(o).__name__} {o.to_json()}\n" for o in objects).encode()
    out = subprocess.run([os.environ["MSGLIB_TEST_DUMPS"]], input=lines, stdout=subprocess.PIPE, check=True).stdout
    dumps, at = [], 0
    while at < len(out):
        end = out.index(b"\n", at)
        head = out[at:end]
        if head.startswith(b"!"):
            raise AssertionError(head.decode())
        size = int(head)
        dumps.append(out[end + 1:end + 1 + size].decode("utf-8", "surrogateescape"))
        at = end + 1 + size
    return dumps


sanitized = pytest.mark.skipif(bool(os.environ.get("MSGLIB_TEST_SANITIZED")),
                               reason="counts of the C library's heap, which the sanitizer takes over")


@pytest.fixture(scope="module")
def filled():
    """A filled object of every class, in the order of msglib.classes()."""
    objects = []
    for cls in msglib.classes():
        obj = cls()
        fill(obj)
        objects.append(obj)
    return objects
