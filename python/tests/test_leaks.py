"""No reference and no memory leaks: many rounds of every operation, the
failing ones too, leave the counts of references, of Python's memory and of
the C++ heap where the first rounds left them."""
import copy
import ctypes
import gc
import json
import sys
import tracemalloc

import msglib
import numpy
from conftest import fill, sanitized

ROUNDS = 400


class MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]


def heap_in_use():
    """Bytes that the C library's allocator has handed out and not taken
    back: the C++ objects' memory."""
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def filled_request():
    request = msglib.M_EqStd()
    fill(request)
    return request


DOCUMENT = filled_request().to_json()
# Values handed in each round: their references must come back.
STRIKE, CURRENCY, RATES, BAD_DOCUMENT = 1.2345e10, "K" * 40, [0.25, 0.5], '{"mOptStd": {"dStrike": "x"}}'
# Lone surrogates, which make no document: one that stands for a byte, one
# that stands for none, in a text and in a key.
SURROGATE_DOCUMENTS = ('{"mOptStd": {"sOptRight": "\udcff"}}', '{"mOptStd": {"sOptRight": "\ud800"}}',
                       '{"\ud800": 1}')
# Unknown keys, whose text shows the key decoded: one close to a label, which
# gets a hint, one too long to show whole; as dicts and as documents.
UNKNOWN_KEYS = ({"mOptStd": {"dStrik": STRIKE}}, {"mOptStd": {"\u00e9t\u00e9" * 20: STRIKE}})
UNKNOWN_KEY_DOCUMENTS = tuple(json.dumps(d, ensure_ascii=False) for d in UNKNOWN_KEYS)
# numpy's single and half floats, which a double reads from their own slot.
SINGLES = (numpy.float32(0.1), numpy.float16(-2.5))


class Priced(msglib.M_EqStd):
    """A class made in Python whose objects carry state of their own, which
    copies take along."""


def expect(error, action):
    try:
        action()
    except error as raised:
        return raised
    raise AssertionError(f"{error} not raised")


def one_round():
    request = msglib.M_EqStd.from_json(DOCUMENT)
    request.mOptStd.dStrike = STRIKE
    assert request.mOptStd.dStrike == STRIKE
    request.mOptStd.sOptRight = CURRENCY
    assert request.mOptStd.sOptRight == CURRENCY
    element = request.maUnderSpecB.append()
    element.sCcy = CURRENCY
    request.maUnderData.resize(3)
    rates = request.maUnderData[2].daCorrCoeff
    rates.extend(RATES)
    rates[0] = STRIKE
    rates.insert(0, STRIKE)
    del rates[1]
    rates.pop()
    rates += RATES
    assert list(rates)[0] == STRIKE and STRIKE in rates and rates == list(rates)
    for single in SINGLES:
        request.mOptStd.dStrike = single
        rates.append(single)
        assert msglib.M_OptStd.from_dict({"dStrike": single}) == msglib.M_OptStd(dStrike=single)
    made = copy.deepcopy(request)
    assert made == request and copy.copy(made) == made
    made.to_json(pretty=True)
    made.dump()
    repr(made)
    request.maUnderSpecB = [element, element]
    request.mOptStd = made.mOptStd
    request.mOptStd = None
    gone = request.maUnderData[2]
    request.maUnderData.resize(0)
    msglib.new("M_EqStd")
    msglib.new(made.number)
    msglib.classes()
    # and what fails
    expect(IndexError, lambda: gone.mVolData)
    expect(IndexError, lambda: rates.append(STRIKE))
    expect(TypeError, lambda: setattr(made.mOptStd, "dStrike", CURRENCY))
    expect(OverflowError, lambda: made.maUnderData[0].daCorrCoeff.extend(RATES + [10**400]))
    expect(ValueError, lambda: setattr(made.mOptStd, "sOptRight", "a\0b"))
    expect(msglib.Error, lambda: msglib.M_EqStd.from_json(BAD_DOCUMENT))
    expect(msglib.Error, lambda: msglib.new(CURRENCY))
    expect(TypeError, lambda: msglib.M_EqStd(dStrike=STRIKE))
    made.mOptStd.sOptRight = "\udcff"
    expect(msglib.Error, made.to_json)
    for document in SURROGATE_DOCUMENTS:
        expect(msglib.Error, lambda: msglib.M_EqStd.from_json(document))
    for d, document in zip(UNKNOWN_KEYS, UNKNOWN_KEY_DOCUMENTS):
        assert "unknown key" in expect(msglib.Error, lambda: msglib.M_EqStd.from_dict(d)).text
        assert "unknown key" in expect(msglib.Error, lambda: msglib.M_EqStd.from_json(document)).text
    priced = Priced.from_json(DOCUMENT)
    priced.note, priced.rates = CURRENCY, RATES
    for made in (copy.copy(priced), copy.deepcopy(priced)):
        assert type(made) is Priced and made == priced and made.note is CURRENCY and made.rates == RATES


def held_references():
    watched = (STRIKE, CURRENCY, RATES, DOCUMENT, BAD_DOCUMENT, *SURROGATE_DOCUMENTS, *UNKNOWN_KEY_DOCUMENTS,
               *SINGLES, *(key for d in UNKNOWN_KEYS for key in d["mOptStd"]), Priced, msglib.M_EqStd,
               msglib.M_OptStd, msglib.M_UnderData, msglib.Error, msglib.DoubleList, msglib.MessageList)
    return [sys.getrefcount(o) for o in watched]


def measured(measure):
    """The measure before and after the rounds, taken once the first rounds
    have brought the interpreter's free lists and caches to their size."""
    for _ in range(20):
        one_round()
    gc.collect()
    before = measure()
    for _ in range(ROUNDS):
        one_round()
    gc.collect()
    return before, measure()


def test_references_come_back():
    before, after = measured(held_references)
    assert after == before


def test_python_memory_stays():
    tracemalloc.start()
    try:
        before, after = measured(lambda: tracemalloc.get_traced_memory()[0])
    finally:
        tracemalloc.stop()
    # A round makes some 60 objects: one left behind a round would be
    # 400 x 48 bytes at least.
    assert after - before < 4096, f"{after - before} bytes more after {ROUNDS} rounds"


@sanitized
def test_cpp_memory_stays():
    before, after = measured(heap_in_use)
    # A request's smallest member object is some 60 bytes.
    assert after - before < 8192, f"{after - before} bytes more after {ROUNDS} rounds"


class Request(msglib.M_EqStd):
    """A class made in Python: its objects have a __dict__, which may hold
    views of the object itself."""


CYCLES = [
    ("itself", lambda r: r),
    ("a sub-message", lambda r: r.mOptStd),
    ("a view of a view", lambda r: r.maUnderData.append().mVolData),
    ("an element", lambda r: r.maUnderData.append()),
    ("a value list", lambda r: r.maUnderData.append().daCorrCoeff),
    ("a message list", lambda r: r.maUnderData),
]


def test_cycles_through_views_are_collected():
    """A view keeps its owner alive: the collector must see that reference,
    or an object whose __dict__ holds a view of itself is never freed."""
    import weakref
    for name, view in CYCLES:
        request = Request()
        request.held = view(request)
        gone = weakref.ref(request)
        del request
        gc.collect()
        assert gone() is None, name
