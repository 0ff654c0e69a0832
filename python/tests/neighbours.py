"""Run by test_neighbours.py in an interpreter of its own:
    neighbours.py MODULE ORDER
imports another project's pybind11 module (neighbour, the tests' own, or
contourpy) and msglib in the order named: alone (no msglib), before (the
other module first) or after (msglib first); then prints, as JSON, what each
use of the other module gives, and what msglib's own pybind11 base class
does when called. Each use runs in a child process of its own, as some
abort the interpreter under pybind11 alone (pickle's protocols 0 and 1
make an instance of pybind11's base class), and shows what it printed."""
import copy
import json
import os
import pickle
import sys

module, order = sys.argv[1:]
if order == "after":
    import msglib
other = __import__(module)
# A class derived in Python from the other module's pybind11 base, made
# before msglib is imported, when it is.
FromBase = type("FromBase", (other.__dict__["Account" if module == "neighbour" else "FillType"].__base__,), {})
if order == "before":
    import msglib


def shown(value):
    return f"{type(value).__module__}.{type(value).__qualname__} {value!r}"


def shown_error(error):
    return f"{' '.join(c.__qualname__ for c in type(error).__mro__)}: {error}"


def outcome(use):
    """What use() gives or raises, or how its process died, with what the
    process printed."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        os.dup2(write, 1)
        os.dup2(write, 2)
        try:
            text = "gives " + use()
        except BaseException as error:
            text = "raises " + shown_error(error)
        os.write(1, text.encode("utf-8", "backslashreplace"))
        os._exit(0)
    os.close(write)
    chunks = []
    while chunk := os.read(read, 65536):
        chunks.append(chunk)
    os.close(read)
    _, status = os.waitpid(pid, 0)
    text = b"".join(chunks).decode("utf-8", "backslashreplace")
    if os.WIFSIGNALED(status):
        text += f" [died of signal {os.WTERMSIG(status)}]"
    return text


def uses_of(name, sample):
    """Copies and pickles of an object, on every protocol, read back by the
    C unpickler and the pure-Python one."""
    yield f"{name}: copy.copy", lambda: shown(copy.copy(sample))
    yield f"{name}: copy.deepcopy", lambda: shown(copy.deepcopy(sample))
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        for loads in (pickle.loads, pickle._loads):
            yield (f"{name}: pickle protocol {protocol}, {loads.__name__}",
                   lambda protocol=protocol, loads=loads: shown(loads(pickle.dumps(sample, protocol))))


def call(function, *args):
    return lambda: shown(function(*args))


def uses_of_neighbour():
    class Savings(other.Account):
        pass

    # Pickled by reference: __main__.Savings.
    Savings.__qualname__ = "Savings"
    globals()["Savings"] = Savings

    def withdrawn(account, amount):
        account.withdraw(amount)
        return account

    yield "Account", call(other.Account, "ann", 10)
    yield "Account.withdraw", call(withdrawn, other.Account("ann", 10), 3)
    yield "Account.withdraw, too much", call(withdrawn, other.Account("ann", 10), 11)
    yield "overdraw", call(other.overdraw, other.Account("ann", 10))
    yield "Account.__new__", lambda: type(other.Account.__new__(other.Account)).__qualname__
    yield "Colour", call(lambda: (other.Colour.Green, int(other.Colour.Green), other.Colour(1), other.Colour.__members__))
    yield "Savings, a class derived in Python", call(Savings, "bob", 5)
    yield "FromBase, a class derived from the base in Python", call(FromBase)
    for name, sample in (("Account", other.Account("ann", 10)), ("Savings", Savings("bob", 5)),
                         ("Colour", other.Colour.Green), ("Overdrawn", other.Overdrawn("ann is overdrawn"))):
        yield from uses_of(name, sample)


def uses_of_contourpy():
    def lines():
        generator = other.contour_generator(z=[[0.0, 1.0], [1.0, 2.0]], line_type=other.LineType.Separate)
        return repr([line.tolist() for line in generator.lines(0.5)])

    yield "contour_generator().lines", lines
    yield "FromBase, a class derived from the base in Python", call(FromBase)
    for name, sample in (("FillType", other.FillType.OuterCode), ("LineType", other.LineType.SeparateCode)):
        yield from uses_of(name, sample)


def uses_of_msglib():
    base = msglib.IntList.__base__
    yield "msglib.IntList.__base__()", call(base)
    yield "a class derived from it in Python, called", call(type("Derived", (base,), {}))
    request = msglib.M_OptStd(dStrike=95.0)
    yield "a message, pickled", call(lambda: pickle._loads(pickle.dumps(request, 0)))
    yield "a message, copied", call(copy.copy, request)


uses = {"neighbour": uses_of_neighbour, "contourpy": uses_of_contourpy}[module]
print(json.dumps({
    "uses": [[name, outcome(use)] for name, use in uses()],
    "msglib": [[name, outcome(use)] for name, use in uses_of_msglib()] if order != "alone" else [],
}, indent=1))
