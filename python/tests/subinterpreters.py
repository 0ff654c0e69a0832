"""msglib in the main interpreter only, and made once per process: the
cases, each run in child processes (children.py). test_subinterpreters.py
runs them under pytest; without pytest, for an interpreter with msglib
installed (CI's 3.12 and 3.13):

    python subinterpreters.py [CASE...]
"""
import sys

import children

# What a subinterpreter's import gives: ImportError, the module's own text
# for a legacy subinterpreter, which shares the main interpreter's GIL;
# Python's own, from 3.12 on, for an isolated one, which has a GIL of its
# own (the module says that it supports no subinterpreter).
REFUSED = "ImportError: msglib can be imported by the main interpreter only, not by a subinterpreter"
REFUSED_BY_PYTHON = "ImportError: module msglib does not support loading in subinterpreters"
KINDS = ("legacy", "isolated") if sys.version_info >= (3, 12) else ("legacy",)
EXPECTED = {"legacy": REFUSED, "isolated": REFUSED_BY_PYTHON}
# What the child's works() prints of the main interpreter's module at work.
WORKS = '{"mOptStd":{"dStrike":1},"maUnderData":[{"daCorrCoeff":[0.5]}]}'

# The child's helpers. in_subinterpreter runs code in a fresh subinterpreter
# of a kind (new_subinterpreter), destroys it, and gives "ran" or "Class:
# text" of what the code raised. 3.11 and 3.12 name the module
# _xxsubinterpreters (3.11 makes legacy subinterpreters only), 3.13
# _interpreters.
HELPER = f"""
import faulthandler, sys, threading
faulthandler.dump_traceback_later(HANG_AFTER, exit=True)
try:
    import _interpreters
except ImportError:
    import _xxsubinterpreters as _interpreters

def new_subinterpreter(kind="legacy"):
    if sys.version_info >= (3, 13):
        return _interpreters.create(kind)
    if sys.version_info >= (3, 12):
        return _interpreters.create(isolated=kind == "isolated")
    assert kind == "legacy", kind
    return _interpreters.create()

def in_subinterpreter(code, kind="legacy"):
    sub = new_subinterpreter(kind)
    try:
        if sys.version_info >= (3, 13):
            failed = _interpreters.run_string(sub, code)
            return "ran" if failed is None else f"{{failed.type.__name__}}: {{failed.msg}}"
        try:
            _interpreters.run_string(sub, code)
            return "ran"
        except _interpreters.RunFailedError as e:
            return str(e).replace("<class '", "").replace("'>", "", 1)
    finally:
        _interpreters.destroy(sub)

def in_threads(threads, each, code, kinds):
    \"\"\"What code gives in threads side by side, each making subinterpreters
    in turn (of the kinds in turn), as a set.\"\"\"
    results, start = [], threading.Barrier(threads)
    def run(n):
        start.wait()
        for i in range(each):
            results.append(in_subinterpreter(code, kinds[(n + i) % len(kinds)]))
    workers = [threading.Thread(target=run, args=(n,)) for n in range(threads)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert len(results) == threads * each, results
    return set(results)

{children.MAKING}
KINDS = {KINDS!r}
EXPECTED = {EXPECTED!r}

def refused(code, kind):
    got = in_subinterpreter(code, kind)
    assert got == EXPECTED[kind], (kind, got)

# The main interpreter's module at work: a class's fields, a list's error,
# JSON, pickles, msglib.Error.
def works(msglib):
    import pickle
    r = msglib.M_EqStd(mOptStd=msglib.M_OptStd(dStrike=1.0), maUnderData=[{{"daCorrCoeff": [0.5]}}])
    try:
        r.maUnderData[0].daCorrCoeff = ["x"]
    except TypeError as e:
        assert "found a string" in str(e), e
    else:
        raise AssertionError("a string was taken for a double")
    try:
        msglib.M_EqStd.from_json('{{"mOptStd":{{"dStrike":"x"}}}}')
    except msglib.Error as e:
        assert e.path == "mOptStd.dStrike", e.path
    else:
        raise AssertionError("a string was read as a double")
    assert pickle.loads(pickle.dumps(r)) == r == msglib.M_EqStd.from_dict(r.to_dict())
    return r.to_json()
"""

# A subinterpreter's everyday uses, mistakes among them, which must end in
# the import's refusal, whatever follows it.
USES = [
    "import msglib",
    "import msglib; msglib.M_UnderData(daCorrCoeff=['x'])",
    "import msglib; msglib.M_EqStd(maUnderData=[{'nope': 1}])",
    "from msglib import M_OptStd; M_OptStd(dStrike=1.0)",
]
# Past the package's name: the module's file, loaded as Python's own
# machinery loads it.
BY_FILE = """
import importlib.util
spec = importlib.util.spec_from_file_location("msglib", {path!r})
importlib.util.module_from_spec(spec)
"""

CASES = children.Cases(HELPER)
case = CASES.case


@case
def first_in_a_subinterpreter():
    """Subinterpreters import first, each kind twice, and are refused; the
    main interpreter's own import works after them; a subinterpreter that
    imports after it is refused as well."""
    def check(lines):
        assert lines == [WORKS], lines
    return """
        for kind in KINDS * 2:
            refused("import msglib", kind)
        import msglib
        for kind in KINDS * 2:
            refused("import msglib", kind)
        print(works(msglib))
    """, check


@case
def after_the_main_interpreter():
    """The main interpreter imports first and holds objects and views; each
    use of a subinterpreter is refused at its import, and the main
    interpreter's objects work on after the subinterpreters are gone."""
    def check(lines):
        assert lines == [
            "M_EqStd(mOptStd=M_OptStd(dStrike=95.0), maUnderSpecB=[M_UnderSpecB(dBasePrice=101.0)], "
            "maUnderData=[M_UnderData(daCorrCoeff=[0.5, 1.5])])",
            WORKS], lines
    return f"""
        import msglib
        request = msglib.M_EqStd(mOptStd={{"dStrike": 95.0}}, maUnderSpecB=[{{"dBasePrice": 100.0}}])
        underlying = request.maUnderSpecB[0]
        values = request.maUnderData.append().daCorrCoeff
        values.append(0.5)
        for kind in KINDS:
            for use in {USES!r} + [{BY_FILE!r}.format(path=msglib.__file__)]:
                refused(use, kind)
        underlying.dBasePrice += 1.0
        values.append(1.5)
        print(repr(request))
        print(works(msglib))
    """, check


@case
def made_once():
    """A second import after del sys.modules and a module made again
    through importlib's own steps each give a module object of their own
    that holds the classes made first, whose objects work on; an object of
    the first import is one of the second's classes; importlib.reload gives
    the module it is given. Thousands of imports, each asking twice for the
    module before its one exec step, leave nothing behind, and each import
    gives its module with a reference of its own."""
    def check(lines):
        assert lines == ["the same classes", '{"mOptStd":{"dStrike":2}}',
                         WORKS], lines
    return """
        import importlib, importlib.util
        import msglib
        first, OptStd = msglib, msglib.M_OptStd
        kept = msglib.M_EqStd(mOptStd=OptStd(dStrike=1.0))
        del sys.modules["msglib"]
        import msglib
        again = importlib.util.module_from_spec(first.__spec__)
        assert msglib is not first and again is not first and again is not msglib
        assert importlib.reload(msglib) is msglib
        assert msglib.M_OptStd is OptStd and again.M_OptStd is OptStd and isinstance(kept, msglib.M_EqStd)
        assert msglib.Error is first.Error and again.classes() == first.classes()
        print("the same classes")
        kept.mOptStd.dStrike += 1
        print(kept.to_json())
        print(works(msglib))
        # Each import after the first leaves nothing behind: Python's blocks
        # in use (none counted where Python allocates through malloc) stay as
        # they were, give or take a few, over thousands of imports.
        def imported_again():
            del sys.modules["msglib"]
            import msglib
            importlib.util.module_from_spec(msglib.__spec__)
            made = importlib.util.module_from_spec(msglib.__spec__)
            msglib.__spec__.loader.exec_module(made)
        for _ in range(200):
            imported_again()
        before = sys.getallocatedblocks()
        for _ in range(4000):
            imported_again()
        assert sys.getallocatedblocks() - before < 400, sys.getallocatedblocks() - before
        # Every reference to the module is one that something holds: the
        # dicts and functions that name it, and the call's own.
        import gc
        held = sum(1 for holder in gc.get_referrers(msglib)
                   for value in (holder.values() if isinstance(holder, dict) else [getattr(holder, "__self__", None)])
                   if value is msglib)
        assert sys.getrefcount(msglib) == held + 1, (sys.getrefcount(msglib), held)
    """, check


@case
def another_copy_of_the_file():
    """A second copy of the module's file (the package copied elsewhere),
    loaded by its path, is refused: the first copy imported is the process's
    msglib, which later imports still get."""
    def check(lines):
        assert lines == ["ImportError: msglib is imported in this process already, from another copy of its file",
                         WORKS], lines
    return """
        import importlib.util, os, shutil, tempfile
        import msglib
        first = msglib
        with tempfile.TemporaryDirectory() as folder:
            package = shutil.copytree(os.path.dirname(msglib.__file__), os.path.join(folder, "msglib"))
            spec = importlib.util.spec_from_file_location(
                "msglib", os.path.join(package, os.path.basename(msglib.__file__)),
                submodule_search_locations=[package])
            try:
                importlib.util.module_from_spec(spec)
            except ImportError as e:
                print(f"ImportError: {e}")
        del sys.modules["msglib"]
        import msglib
        assert msglib.M_EqStd is first.M_EqStd
        print(works(msglib))
    """, check


@case
def made_once_even_from_within():
    """A second making asked for while the first is under way (here by
    Python code that the making runs) gets ImportError, and the first
    making goes on to a module that works."""
    def check(lines):
        assert lines == ["ImportError: msglib is being imported already, and is made once per process",
                         WORKS], lines
    return """
        import importlib.util
        spec, inner = importlib.util.find_spec("msglib"), []
        def again():
            inner.append(1)
            try:
                importlib.util.module_from_spec(spec)
            except ImportError as e:
                print(f"ImportError: {e}")
        at_the_making(again)
        import msglib
        assert inner
        print(works(msglib))
    """, check


@case
def a_failed_making_is_not_made_again():
    """A making that fails leaves no half-made module to a later import,
    which gets ImportError that says so."""
    def check(lines):
        assert lines == ["ImportError: initialization failed, from RuntimeError: no classes today",
                         "ImportError: msglib failed to import earlier in this process, and is made once per process"
                         ], lines
    return """
        def refuse():
            raise RuntimeError("no classes today")
        at_the_making(refuse)
        try:
            import msglib
        except ImportError as e:
            print(f"ImportError: {e}, from {type(e.__cause__).__name__}: {e.__cause__}")
        try:
            import msglib
        except ImportError as e:
            print(f"ImportError: {e}")
    """, check


@case
def kept_by_the_main_interpreter():
    """The main interpreter imports while a subinterpreter lives, which then
    ends: the module is the main interpreter's, and a later import there
    gets it again."""
    def check(lines):
        assert lines == [WORKS], lines
    return """
        sub = new_subinterpreter()
        import msglib
        first = msglib
        _interpreters.destroy(sub)
        del sys.modules["msglib"]
        import msglib
        assert msglib.M_EqStd is first.M_EqStd
        print(works(msglib))
    """, check


# The roads that make the module without an import lock of Python's, as a
# function of the child that gives the module: importlib's lazy import, a
# module made from its spec, and the step that both take.
MAKING_ROADS = {
    "lazy_import": """
        def road():
            spec = importlib.util.find_spec("msglib")
            loader = importlib.util.LazyLoader(spec.loader)
            spec.loader = loader
            module = importlib.util.module_from_spec(spec)
            loader.exec_module(module)
            return loaded(module)
    """,
    "module_from_spec": """
        def road():
            return importlib.util.module_from_spec(importlib.util.find_spec("msglib"))
    """,
    "create_dynamic": """
        spec = importlib.util.find_spec("msglib")
        def road():
            return _imp.create_dynamic(spec)
    """,
}


def made_beside_an_import(road, first):
    """The case of a making by the road and an ordinary import in two
    threads, the one asking while the other makes (first says which makes)."""
    def made():
        def check(lines):
            assert lines == ["modules of their own, the same classes", WORKS], lines
        return """
        import _imp, importlib.util
        """ + MAKING_ROADS[road] + f"""
        got = beside_an_import(road, {first == "road"})
        if got["maker"] is not got["asker"] and got["maker"].M_EqStd is got["asker"].M_EqStd:
            print("modules of their own, the same classes")
        else:
            print(repr(got["maker"]), repr(got["asker"]))
        print(works(got["maker"]))
        """, check
    return made


for road in MAKING_ROADS:
    for first in ("road", "import"):
        CASES.add(f"{road}_beside_an_import_{first}_first", f"""A making by {road} and an ordinary import in two
        threads, the {'import' if first == 'road' else 'making'} asking while the {first} makes: it waits, and
        each gets a module of its own that holds the same classes, which work.""", made_beside_an_import(road, first))


@case
def a_failed_making_fails_the_one_waiting():
    """A making that fails while another thread waits for it: the one
    waiting gets ImportError, that of every making after a failed one."""
    def check(lines):
        assert lines == ["ImportError: initialization failed",
                         "ImportError: msglib failed to import earlier in this process, and is made once per process"
                         ], lines
    return """
        import _imp, importlib.util
        spec, got = importlib.util.find_spec("msglib"), []
        def road():
            try:
                _imp.create_dynamic(spec)
            except ImportError as e:
                got.append(f"ImportError: {e}")
        def fail():
            raise RuntimeError("no classes today")
        second = asked_within_the_making(road, then=fail)
        try:
            import msglib
        except ImportError as e:
            print(f"ImportError: {e}")
        second.join()
        print(*got)
    """, check


# The child's code of a making by a thread of its own (module_from_spec,
# which takes no import lock), held within the making until held.set() (or
# for 30 s), then went_on; the main thread goes on once under_way is set.
HELD_MAKING = """
    import importlib.util, time
    under_way, held, went_on = threading.Event(), threading.Event(), threading.Event()
    def hold():
        under_way.set()
        held.wait(30)
        went_on.set()
    at_the_making(hold)
    made = []
    maker = threading.Thread(target=lambda: made.append(importlib.util.module_from_spec(
        importlib.util.find_spec("msglib"))))
    maker.start()
    under_way.wait()
"""


@case
def forked_while_another_thread_makes():
    """A process forked while another thread makes the module: that making
    never ends in the child, whose import gets ImportError at once, and the
    parent's making goes on to a module that works."""
    def check(lines):
        assert lines == ["ImportError: msglib was being made by another thread of the process that this one was "
                         "forked from, and is made once per process", WORKS], lines
    return HELD_MAKING + """
    import os, warnings
    warnings.simplefilter("ignore", DeprecationWarning)  # a fork of a process of threads
    child = os.fork()
    if child == 0:
        try:
            import msglib
            print("the child imported msglib")
        except ImportError as e:
            print(f"ImportError: {e}", flush=True)
        os._exit(0)
    for _ in range(200):
        if os.waitpid(child, os.WNOHANG)[0]:
            break
        time.sleep(0.1)
    else:
        os.kill(child, 9)
        print("the child's import did not end within 20 s")
    held.set()
    maker.join()
    print(works(made[0]))
    """, check


@case
def forked_after_another_thread_made_it():
    """A process forked once another thread has made the module: the
    child's import gets a module of its own, which works."""
    def check(lines):
        assert lines == [f"the child: {WORKS}", WORKS], lines
    return """
    import importlib.util, os
    made = []
    maker = threading.Thread(target=lambda: made.append(importlib.util.module_from_spec(
        importlib.util.find_spec("msglib"))))
    maker.start()
    maker.join()
    child = os.fork()
    if child == 0:
        try:
            print("the child:", works(importlib.util.module_from_spec(importlib.util.find_spec("msglib"))), flush=True)
        except BaseException as e:
            print(f"the child: {type(e).__name__}: {e}", flush=True)
        os._exit(0)
    os.waitpid(child, 0)
    print(works(made[0]))
    """, check


@case
def ctrl_c_while_waiting_for_the_making():
    """Ctrl-C in the main thread while it waits for another thread's making
    raises KeyboardInterrupt there at once, and the making goes on."""
    def check(lines):
        assert lines == ["KeyboardInterrupt while the module was made", WORKS], lines
    return HELD_MAKING + """
    import signal
    def interrupt():
        while not asking(threading.main_thread()):
            time.sleep(0.001)
        time.sleep(0.05)
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
    threading.Thread(target=interrupt).start()
    def road():
        return importlib.util.module_from_spec(importlib.util.find_spec("msglib"))
    try:
        road()
        print("the module made")
    except KeyboardInterrupt:
        print("KeyboardInterrupt while the module was " + ("already made" if went_on.is_set() else "made"))
    held.set()
    maker.join()
    print(works(made[0]))
    """, check


@case(processes=6)
def threads_of_subinterpreters_first():
    """Eight threads of five subinterpreters each import first, side by side
    (Python 3.13 runs a module's entry point in the main interpreter for
    them); then the main interpreter imports, and its classes have their
    fields. In several processes, since a race shows in some only."""
    def check(lines):
        assert lines == [WORKS], lines
    return """
        got = in_threads(8, 5, "import msglib", KINDS)
        assert got == {EXPECTED[kind] for kind in KINDS}, got
        import msglib
        print(works(msglib))
    """, check


@case(processes=4)
def threads_of_subinterpreters_beside_the_main_import():
    """The main interpreter imports while threads of subinterpreters import:
    every subinterpreter is refused, and the main interpreter's module works."""
    def check(lines):
        assert lines == [WORKS], lines
    return """
        results = []
        others = threading.Thread(target=lambda: results.append(in_threads(4, 5, "import msglib", KINDS)))
        others.start()
        import msglib
        others.join()
        assert results == [{EXPECTED[kind] for kind in KINDS}], results
        print(works(msglib))
    """, check


if __name__ == "__main__":
    sys.exit(CASES.main(sys.argv[1:]))
