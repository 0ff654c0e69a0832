"""Pickling: every class with every protocol, views as copies, list views as
plain lists, Python subclasses, what unpickling refuses, and the roads that
carry objects between processes (multiprocessing, concurrent.futures)."""
import concurrent.futures
import copy
import math
import multiprocessing
import os
import pickle
import pickletools
import subprocess
import sys

import msglib
import pytest
from conftest import check_filled, fields_of, fill

CLASSES = msglib.classes()
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)


def request(i=0):
    r = msglib.M_EqStd()
    r.mOptStd.dStrike = 100.0 + i
    r.mOptStd.sOptRight = "CALL" if i % 2 else "PUT"
    r.maUnderSpecB.append().dBasePrice = float(i)
    r.maUnderSpecB.append()
    r.maUnderData.resize(2)
    r.maUnderData[1].daCorrCoeff.extend([1.0, 0.3, -0.0, math.inf])
    return r


def test_every_class_with_every_protocol():
    for cls in CLASSES:
        obj = cls()
        fill(obj)
        for protocol in PROTOCOLS:
            back = pickle.loads(pickle.dumps(obj, protocol))
            assert type(back) is cls
            assert back == obj, (cls, protocol)
            check_filled(back)
        # A fresh object too: the empty document.
        assert pickle.loads(pickle.dumps(cls(), 0)) == cls()


def test_the_form_is_the_class_name_and_the_json_text():
    r = request(3)
    function, args = r.__reduce__()
    assert function is msglib._unpickle
    assert args == ("M_EqStd", r.to_json().encode())
    # Compact: the JSON text and little more, with the binary protocols.
    assert len(pickle.dumps(r, 5)) < len(r.to_json()) + 60
    # The pickle names nothing but msglib._unpickle (and, in protocol 0,
    # what pickle itself writes bytes with).
    globals_ = {arg for op, arg, _ in pickletools.genops(pickle.dumps(r, 0)) if op.name == "GLOBAL"}
    assert globals_ == {"msglib _unpickle", "_codecs encode"}


def test_views_pickle_as_copies():
    r = request(1)
    views = [r.mOptStd, r.maUnderSpecB[0], r.maUnderData[1], r.maUnderData[1].mVolData]
    for view in views:
        for protocol in PROTOCOLS:
            back = pickle.loads(pickle.dumps(view, protocol))
            assert type(back) is type(view) and back == view
            # A root of its own: changing it leaves the original alone.
            before = view.to_json()
            fill(back)
            assert back != view and view.to_json() == before
    # A gone element view refuses, as every other use of it does.
    gone = r.maUnderSpecB[1]
    r.maUnderSpecB.clear()
    with pytest.raises(IndexError):
        pickle.dumps(gone)


def test_list_views_pickle_as_plain_lists():
    r = request(2)
    cases = [
        (r.maUnderData[1].daCorrCoeff, [1.0, 0.3, -0.0, math.inf]),
        (msglib.M_EqStd().maUnderSpecB, []),
    ]
    ints = next((getattr(obj, f.label), f) for obj in [c() for c in CLASSES] for f in fields_of(type(obj))
                if f.kind == "integers")[0]
    ints.extend([1, -2**31, 2**31 - 1])
    cases.append((ints, [1, -2**31, 2**31 - 1]))
    for view, expected in cases:
        for protocol in PROTOCOLS:
            back = pickle.loads(pickle.dumps(view, protocol))
            assert type(back) is list and back == expected
            assert [math.copysign(1, x) for x in back if isinstance(x, float)] == \
                   [math.copysign(1, x) for x in expected if isinstance(x, float)]
    elements = r.maUnderSpecB
    for protocol in PROTOCOLS:
        back = pickle.loads(pickle.dumps(elements, protocol))
        assert type(back) is list and back == list(elements)
        assert all(type(e) is msglib.M_UnderSpecB for e in back)
        back[0].dBasePrice = -1.0
        assert elements[0].dBasePrice == 2.0
    # copy.copy goes the same road, and gives a list of copies.
    assert copy.copy(r.maUnderData[1].daCorrCoeff) == [1.0, 0.3, -0.0, math.inf]


class Priced(msglib.M_EqStd):
    """A Python subclass, importable from this module."""


def test_a_python_subclass_keeps_its_class_and_attributes():
    p = Priced(mOptStd=msglib.M_OptStd(dStrike=90.0))
    p.note = "hello"
    for protocol in PROTOCOLS:
        back = pickle.loads(pickle.dumps(p, protocol))
        assert type(back) is Priced and back == p and back.note == "hello"
    q = Priced()
    assert type(pickle.loads(pickle.dumps(q))) is Priced
    # A view of a subclass object's member is of the member's own class.
    assert type(pickle.loads(pickle.dumps(p.mOptStd))) is msglib.M_OptStd

    class Local(msglib.M_EqStd):
        pass

    # A class that cannot be imported cannot be named in a pickle: pickle
    # says so, as for any local class.
    with pytest.raises((pickle.PicklingError, AttributeError)):
        pickle.dumps(Local())


def test_unpickling_makes_only_message_classes():
    good = pickle.dumps(request())
    assert pickle.loads(good) == request()
    refused = [
        (("os.system", b"{}"), msglib.Error, "no message class is named 'os.system'"),
        (("M_EqStd\0", b"{}"), msglib.Error, "no message class is named"),
        (("M_NoSuchClass", b"{}"), msglib.Error, "no message class is named 'M_NoSuchClass'"),
        ((dict, b"{}"), TypeError, "makes message objects only"),
        ((msglib.Message, b"{}"), TypeError, "makes message objects only"),
        ((int, b"{}"), TypeError, "makes message objects only"),
        ((3540, b"{}"), TypeError, "makes message objects only"),
        (("M_EqStd", "{}"), TypeError, "as bytes"),
        (("M_EqStd", b'{"nope":1}'), msglib.Error, "nope"),
        (("M_EqStd", b'{"mOptStd":{"dStrike":"x"}}'), msglib.Error, "dStrike"),
    ]
    for args, error, text in refused:
        with pytest.raises(error, match=text.replace("(", r"\(")):
            msglib._unpickle(*args)
        # Through pickle as well, a forged pickle that names another class.
        with pytest.raises(error):
            pickle.loads(pickle.dumps(_Forged(args)))


class _Forged:
    def __init__(self, args):
        self.args = args

    def __reduce__(self):
        return msglib._unpickle, self.args


def test_texts_that_json_cannot_carry_refuse_with_the_library_error():
    r = msglib.M_EqStd()
    r.mOptStd.sOptRight = "\udcff"
    with pytest.raises(msglib.Error) as raised:
        pickle.dumps(r)
    # The writer's own text: writing leaves the object's text as it was.
    assert raised.value.code == -41 and raised.value.text.endswith("at mOptStd.sOptRight")


# Reads a text of 8 MiB in a process whose address space has room for 1.5
# times that: enough for what Python makes (the unpickler's bytes), not for
# what the library makes (a copy of the document, the text of the field).
# glibc maps each large block afresh (a fixed mmap threshold), so that the
# room is the same for every read.
OUT_OF_MEMORY = r"""
import os, pickle, resource
import msglib

SIZE = 8 << 20
document = b'{"sOptRight":"' + b"x" * SIZE + b'"}'
data = pickle.dumps(msglib.M_OptStd.from_json(document), 5)
text = document.decode()
reads = {
    "pickle.loads": lambda: pickle.loads(data),
    "pickle._loads": lambda: pickle._loads(data),
    "_unpickle": lambda: msglib._unpickle("M_OptStd", document),
    "from_json of bytes": lambda: msglib.M_OptStd.from_json(document),
    "from_json of a str": lambda: msglib.M_OptStd.from_json(text),
}
limits = resource.getrlimit(resource.RLIMIT_AS)
for name, read in reads.items():
    with open("/proc/self/status") as status:
        mapped = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
    resource.setrlimit(resource.RLIMIT_AS, (mapped + SIZE * 3 // 2, limits[1]))
    try:
        read()
        result = "read"
    except Exception as error:
        result = type(error).__name__ + ": " + str(error)
    finally:
        resource.setrlimit(resource.RLIMIT_AS, limits)
    print(f"{name}: {result}; with room, {read().sOptRight == 'x' * SIZE}")
"""


def test_memory_that_runs_out_while_reading_raises_memory_error():
    environment = dict(os.environ, MALLOC_MMAP_THRESHOLD_="131072",
                       ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1")
    done = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=environment, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert [line.split(":")[0] for line in lines] == ["pickle.loads", "pickle._loads", "_unpickle",
                                                      "from_json of bytes", "from_json of a str"]
    for line in lines:
        assert line.endswith(": MemoryError: ; with room, True"), line


def echo(r):
    return r


def bump(r):
    r.mOptStd.dStrike += 1.0
    return r


def test_multiprocessing_pool_and_process_pool_executor():
    requests = [request(i) for i in range(10000)]
    expected = [bump(copy.deepcopy(r)) for r in requests]
    context = multiprocessing.get_context("spawn")
    with context.Pool(2) as pool:
        back = pool.map(bump, requests, chunksize=500)
    assert back == expected
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as executor:
        back = list(executor.map(echo, requests, chunksize=500))
    assert back == requests
    assert all(type(r) is msglib.M_EqStd for r in back)
