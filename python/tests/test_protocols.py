"""Python's protocols as the module's classes follow them: making an instance
of any class the module exposes (never an abort), repr's bound, the hint of
an unknown key and msglib.Error through pickle and copy, and the state of
Python subclasses through copy and pickle, as Python's own classes keep it."""
import concurrent.futures
import copy
import copyreg
import difflib
import json
import multiprocessing
import pickle
import random
import re
import threading

import msglib
import pytest

PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)

# ---- making instances ---------------------------------------------------------


class Forged:
    """A hand-made pickle: copyreg.__newobj__ of pybind11's base class,
    reached as msglib.IntList.__base__."""
    def __reduce__(self):
        return copyreg.__newobj__, (ReachedBase(),)


class ReachedBase:
    def __reduce__(self):
        return getattr, (msglib.IntList, "__base__")


def every_class():
    """Every class the module exposes, their bases and metaclasses, and a
    class derived in Python from each that allows it."""
    classes = {}
    for value in list(vars(msglib).values()) + [type(msglib.M_OptStd.dStrike)]:
        if isinstance(value, type):
            for cls in value.__mro__ + type(value).__mro__:
                classes[cls] = None
    for cls in list(classes):
        try:
            classes[type("Derived", (cls,), {})] = None
        except TypeError:
            pass  # a final class
    return list(classes)


def roads_to_an_instance(cls):
    yield "call", lambda: cls()
    yield "__new__", lambda: cls.__new__(cls)
    yield "copyreg.__newobj__", lambda: copyreg.__newobj__(cls)
    for base in cls.__mro__:
        yield "copyreg._reconstructor " + base.__name__, lambda: copyreg._reconstructor(cls, base, None)


def test_no_class_of_the_module_aborts():
    # An abort ends the test run (the fault handler shows the road). pybind11's
    # base class and the classes derived from it in Python stand for no C++
    # type: every road refuses them with TypeError.
    pybind11 = msglib.IntList.__base__
    classes = every_class()
    assert pybind11 in classes and any(c.__base__ is pybind11 and c.__module__ == __name__ for c in classes)
    unrefused = []
    for cls in classes:
        for name, road in roads_to_an_instance(cls):
            try:
                road()
                error = None
            except Exception as raised:
                error = raised
            if issubclass(cls, pybind11) and cls.__module__ != "msglib" and not isinstance(error, TypeError):
                unrefused.append(f"{cls} {name}: {error!r}")
    assert unrefused == []
    with pytest.raises(TypeError):
        pickle.loads(pickle.dumps(Forged(), 1))  # protocol 2 would check the class first


# ---- repr ---------------------------------------------------------------------------


def expected_repr(full, prefix="", suffix=""):
    """A repr of full's text, cut at 4,000 characters, the prefix included."""
    text = prefix + full
    return (text if len(text) <= 4000 else text[:4000] + "...") + suffix


# Texts of characters of 1 to 4 bytes, long enough that the repr ends just
# before, at and just after the bound.
@pytest.mark.parametrize("char", ["a", "\u00e9", "\u20ac", "\U0001d11e"])
def test_repr_is_cut_at_4000_characters(char):
    for count in range(3970, 3990):
        text = char * count
        # The last field of its class: those before it, unset, are written
        # and taken back.
        underlying = msglib.M_UnderSpecB(sSecCcy=text)
        full = f"M_UnderSpecB(sSecCcy={text!r})"
        request = msglib.M_EqStd(maUnderSpecB=[underlying])
        cases = [
            (repr(underlying), expected_repr(full)),
            (repr(request.maUnderSpecB[0]), expected_repr(full, "<view of M_EqStd: ", ">")),
            (repr(request.maUnderSpecB), expected_repr(f"[{full}]")),
        ]
        for shown, expected in cases:
            assert shown == expected, (char, count)
            shown.encode("utf-8")  # strict: no lone surrogate


class Trade(msglib.M_EqStd):
    pass


class Geschäft(Trade):
    pass


def test_repr_names_a_python_subclass():
    """As Python's own classes do: the object's class by its name; its
    sub-messages and elements by theirs, and views as views of it."""
    for cls in (Trade, Geschäft):
        name = cls.__name__
        trade = cls(mOptStd={"dStrike": 95.0}, maUnderSpecB=[{}])
        assert repr(trade) == str(trade) == f"{name}(mOptStd=M_OptStd(dStrike=95.0), maUnderSpecB=[M_UnderSpecB()])"
        assert eval(repr(trade), {**vars(msglib), name: cls}) == trade
        assert repr(trade.mOptStd) == f"<view of {name}: M_OptStd(dStrike=95.0)>"
        assert repr(trade.maUnderSpecB[0]) == f"<view of {name}: M_UnderSpecB()>"
        assert repr(trade.maUnderSpecB) == "[M_UnderSpecB()]"
        assert repr(cls()) == f"{name}()"
    # A name with a dot in it, which type() takes, is the whole name.
    dotted = type("desk.Trade", (Trade,), {})
    trade = dotted(mOptStd={"dStrike": 95.0})
    assert repr(trade) == "desk.Trade(mOptStd=M_OptStd(dStrike=95.0))"
    assert repr(trade.mOptStd) == "<view of desk.Trade: M_OptStd(dStrike=95.0)>"


# ---- msglib.Error and its hint ----------------------------------------------------

# Each way a document or dict is read.
READERS = {
    "from_json": lambda d: msglib.M_EqStd.from_json(json.dumps(d)),
    "from_json bytes": lambda d: msglib.M_EqStd.from_json(json.dumps(d, ensure_ascii=False).encode()),
    "from_dict": lambda d: msglib.M_EqStd.from_dict(d),
    "keywords": lambda d: msglib.M_EqStd(**d),
    "_unpickle": lambda d: msglib._unpickle("M_EqStd", json.dumps(d).encode()),
}

# A document with an unknown key, and what its error says of it, the hint
# included where a label is close.
UNKNOWN_KEYS = [
    ({"mOptStd": {"dStrik": 1}}, 'unknown key "dStrik" in M_OptStd (did you mean "dStrike"?)'),
    # A key shows as Python's repr shows it, its first 32 characters.
    ({"mOptStd": {"dStrik\u00e8": 1}}, 'unknown key "dStrik\u00e8" in M_OptStd (did you mean "dStrike"?)'),
    ({"mOptStd": {"dStrik\x07": 1}}, 'unknown key "dStrik\\x07" in M_OptStd (did you mean "dStrike"?)'),
    ({"mOptStd": {"\u00e9\t\\\u200b" * 20: 1}}, 'unknown key "' + "\u00e9\\t\\\\\\u200b" * 8 + '..." in M_OptStd'),
    # The 32nd character the last shown: keys of 31, 32 and 33 characters.
    ({"mOptStd": {"\u00e9" * 30 + "\t": 1}}, 'unknown key "' + "\u00e9" * 30 + '\\t" in M_OptStd'),
    ({"mOptStd": {"\u00e9" * 31 + "\t": 1}}, 'unknown key "' + "\u00e9" * 31 + '\\t" in M_OptStd'),
    ({"mOptStd": {"\u00e9" * 32 + "\t": 1}}, 'unknown key "' + "\u00e9" * 32 + '..." in M_OptStd'),
    ({"maUnderSpecB": [{}, {"sCcyy": "EUR"}]}, 'unknown key "sCcyy" in M_UnderSpecB (did you mean "sCcy"?)'),
    # Keys that look like the text around them: the class is the one read,
    # whatever the key says.
    ({"mOptStd": {'x" in classes': 1}}, 'unknown key "x" in classes" in M_OptStd'),
    ({"mOptStd": {'dStrik" in M_EqStd': 1}}, 'unknown key "dStrik" in M_EqStd" in M_OptStd'),
    ({'dStrik" in M_OptStd': 1}, 'unknown key "dStrik" in M_OptStd" in M_EqStd'),
]


def raised_by(read, document):
    with pytest.raises(msglib.Error) as raised:
        read(document)
    return raised.value


def same_error(a, b):
    return (type(a) is type(b) and str(a) == str(b) and a.args == b.args and
            [getattr(a, n) for n in ("code", "text", "path", "offset", "line", "column", "char_offset")] ==
            [getattr(b, n) for n in ("code", "text", "path", "offset", "line", "column", "char_offset")])


@pytest.mark.parametrize("reader", READERS)
def test_the_hint_of_an_unknown_key(reader):
    for document, problem in UNKNOWN_KEYS:
        if reader == "keywords" and not set(document) <= set(msglib.M_EqStd.fields):
            continue  # an unknown keyword is a TypeError
        error = raised_by(READERS[reader], document)
        assert error.code == -40
        assert problem in error.text and error.text.count("did you mean") == problem.count("did you mean"), error.text
        # Once, however often it travels.
        for protocol in PROTOCOLS:
            back = error
            for _ in range(3):
                back = pickle.loads(pickle.dumps(back, protocol))
            assert same_error(back, error)
        assert same_error(copy.copy(error), error) and same_error(copy.deepcopy(error), error)


def keys_near(labels, rng):
    """Keys near a class's labels, and some far from them: each label with a
    character left out, one added, one changed, in lower case and reversed;
    a key of the labels' characters; keys beyond ASCII."""
    characters = "".join(labels) + "\u00e9\u20ac"
    for label in labels:
        at = rng.randrange(len(label))
        yield label[:at] + label[at + 1:]
        yield label[:at] + rng.choice(characters) + label[at:]
        yield label[:at] + rng.choice(characters) + label[at + 1:]
        yield label.lower()
        yield label[::-1]
    yield "".join(rng.choice(characters) for _ in range(rng.randint(1, 40)))
    yield labels[0] + "\u00e9"


def test_the_hint_is_the_label_that_difflib_finds():
    """For keys near and far from the labels of every class, the hint names
    the label that difflib.get_close_matches(key, labels, n=1, cutoff=0.6)
    gives, and none where it gives none."""
    rng = random.Random(20261215)
    for cls in msglib.classes():
        if not cls.fields:
            continue
        for key in keys_near(cls.fields, rng):
            if key in cls.fields:
                continue
            text = raised_by(cls.from_dict, {key: 1}).text
            hint = re.search(r' \(did you mean "(\w+)"\?\)$', text)
            assert (hint and hint.group(1)) == (difflib.get_close_matches(key, cls.fields, n=1, cutoff=0.6) or
                                                [None])[0], (cls, key, text)


def the_hint_in_a_worker(document):
    msglib.M_EqStd.from_json(document)


def test_the_hint_from_a_worker_process():
    context = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as executor:
        error = executor.submit(the_hint_in_a_worker, '{"mOptStd":{"dStrik":1}}').exception()
    assert isinstance(error, msglib.Error)
    assert error.text.count('(did you mean "dStrike"?)') == 1 and error.path == "mOptStd", error.text


# ---- Python subclasses through copy and pickle ---------------------------------------


class Store:
    """Attributes as a subclass holds them: items (a list), self (the object
    itself)."""
    __slots__ = ()

    def fill(self):
        self.items = [1, [2]]
        self.self = self
        return self


class Custom(Store):
    def __getstate__(self):
        return {"kept": self.items}

    def __setstate__(self, state):
        self.restored = state["kept"]


class Locked(Store):
    """Holds a lock, which cannot travel: its state leaves it out."""
    def fill(self):
        self.lock = threading.Lock()
        return super().fill()

    def __getstate__(self):
        state = self.__dict__.copy()
        del state["lock"]
        return state

    def __setstate__(self, state):
        self.__dict__.update(state)
        self.lock = threading.Lock()


class LockedAsItIs(Store):
    def fill(self):
        self.lock = threading.Lock()
        return super().fill()


def slotted(base, name, dict_too):
    return type(name, (base,), {"__slots__": ("items", "self") + (("__dict__",) if dict_too else ()),
                                "__module__": __name__, "__qualname__": name})


# Each kind of subclass, of a message class and of Python's object alike (the
# twin that shows what Python does).
KINDS = {}
for _name, _body in [("Dict", (Store,)), ("Custom", (Custom,)), ("Locked", (Locked,)),
                     ("LockedAsItIs", (LockedAsItIs,))]:
    for _prefix, _base in (("Msg", msglib.M_OptStd), ("Py", object)):
        _cls = type(_prefix + _name, _body + (_base,), {"__module__": __name__, "__qualname__": _prefix + _name})
        globals()[_cls.__name__] = _cls
        KINDS.setdefault(_name, []).append(_cls)
for _name, _dict_too in (("Slots", False), ("SlotsAndDict", True)):
    KINDS[_name] = []
    for _prefix, _base in (("Msg", msglib.M_OptStd), ("Py", object)):
        _stored = type("_" + _prefix + _name, (Store, _base), {"__slots__": (), "__module__": __name__})
        _cls = slotted(_stored, _prefix + _name, _dict_too)
        globals()[_cls.__name__] = _cls
        KINDS[_name].append(_cls)


def make(cls):
    obj = cls()
    if isinstance(obj, msglib.Message):
        obj.dStrike = 95.0
        obj.sOptRight = "C"
    obj.fill()
    if hasattr(obj, "__dict__") and not isinstance(obj, (Custom, Locked, LockedAsItIs)):
        obj.extra = "x"
    return obj


def state_of(original, copied):
    """What a copy holds of the state, and how it relates to the original's:
    the same objects, copies, or the copy itself."""
    names = sorted(set(getattr(copied, "__dict__", {})) | {"items", "self", "restored"})
    out = {}
    for name in names:
        if not hasattr(copied, name):
            continue
        value = getattr(copied, name)
        if name == "lock":
            out[name] = type(value).__name__, value is getattr(original, "lock")
        elif name == "self":
            out[name] = "copy" if value is copied else "original" if value is original else "other"
        else:
            out[name] = value, value is getattr(original, "items", None)
    return out


def pickled(protocol):
    return lambda o: pickle.loads(pickle.dumps(o, protocol))


# Each road, for a message and for its twin: Python refuses a class with
# __slots__ and no __getstate__ of its own in protocols 0 and 1, where the
# module takes it as protocol 2 does.
ROADS = {f"pickle {p}": (pickled(p), pickled(max(p, 2))) for p in PROTOCOLS}
ROADS.update({"copy": (copy.copy, copy.copy), "deepcopy": (copy.deepcopy, copy.deepcopy)})


@pytest.mark.parametrize("kind", KINDS)
def test_python_subclasses_keep_their_state_as_python_classes_do(kind):
    message_class, plain_class = KINDS[kind]
    message, plain = make(message_class), make(plain_class)
    for road_name, (road, plain_road) in ROADS.items():
        try:
            expected = state_of(plain, plain_road(plain))
        except TypeError:  # a lock does not pickle
            with pytest.raises((TypeError, pickle.PicklingError)):
                road(message)
            continue
        copied = road(message)
        assert type(copied) is message_class
        assert (copied.dStrike, copied.sOptRight) == (95.0, "C"), road_name
        assert state_of(message, copied) == expected, road_name
        assert expected, road_name


def test_base_classes_pickle_as_their_name_and_json():
    option = msglib.M_OptStd(dStrike=95.0)
    assert option.__reduce_ex__(2) == (msglib._unpickle, ("M_OptStd", b'{"dStrike":95}'))
    for copied in (copy.copy(option), copy.deepcopy(option)):
        assert type(copied) is msglib.M_OptStd and copied == option and copied is not option
