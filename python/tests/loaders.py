"""msglib among Python's loaders, and while Python ends: each load gets a
module object of its own, which holds the classes made once (a loader's
change to its module, such as importlib.util.LazyLoader's, stays there); a
wait for another thread's making that the making itself waits for ends with
ImportError; the making imports nothing, so that no finder runs within it
and no other thread's import reaches it; msglib's errors are its ordinary
ones while Python ends; Ctrl-C during the first import is KeyboardInterrupt.
Each case runs in child processes (children.py). test_loaders.py runs them
under pytest; without pytest, for an interpreter with msglib installed
(CI's 3.12 and 3.13):

    python loaders.py [CASE...]
"""
import signal
import sys

import children

WORKS = '{"mOptStd":{"dStrike":1}}'
# The child's helpers: works(module) uses a module's classes and gives a
# request's JSON.
HELPER = f"""
import faulthandler, importlib, importlib.machinery, importlib.util, pickle, random, sys, threading, time
faulthandler.dump_traceback_later(HANG_AFTER, exit=True)

def works(module):
    request = module.M_EqStd(mOptStd=module.M_OptStd(dStrike=1.0))
    assert pickle.loads(pickle.dumps(request)) == request
    return request.to_json()
WORKS = {WORKS!r}
""" + children.MAKING

CASES = children.Cases(HELPER)
case = CASES.case


@case
def a_module_of_its_own_for_each_load():
    """LazyLoader and module_from_spec beside an ordinary import each get a
    module object of their own: what a loader or a program changes in one
    module reaches neither another nor sys.modules["msglib"]. All hold the
    same classes, whose objects, pickles, copies and errors are every
    module's."""
    def check(lines):
        assert lines == ["each load has its module, with the same classes", WORKS], lines
    return """
        import copy, types
        import msglib
        first = msglib
        kept = (type(first), first.__spec__, first.__loader__, first.__name__, first.__doc__)
        spec = importlib.util.spec_from_file_location("msglib", msglib.__file__)
        loader = importlib.util.LazyLoader(spec.loader)
        spec.loader = loader
        lazy = importlib.util.module_from_spec(spec)
        loader.exec_module(lazy)
        plain_spec = importlib.util.spec_from_file_location("msglib", msglib.__file__)
        plain = importlib.util.module_from_spec(plain_spec)
        assert lazy is not first and plain is not first and plain is not lazy
        assert type(lazy) is not types.ModuleType and plain.__spec__ is plain_spec
        assert (type(first), first.__spec__, first.__loader__, first.__name__, first.__doc__) == kept
        assert sys.modules["msglib"] is first
        loaded(lazy)
        first.added = 1
        del plain.M_OptStd
        assert not hasattr(lazy, "added") and lazy.M_OptStd is first.M_OptStd
        assert {n for n in vars(lazy) if not n.startswith("__")} == {n for n in vars(first) if n != "added"} - {
            n for n in vars(first) if n.startswith("__")}
        assert lazy.__doc__ == plain.__doc__ == first.__doc__
        assert first.__doc__.startswith("The message classes of the pricing service's dictionary."), first.__doc__
        request = lazy.M_EqStd(mOptStd={"dStrike": 1.0})
        assert type(request) is first.M_EqStd and isinstance(request, plain.M_EqStd)
        back = pickle.loads(pickle.dumps(request))
        assert type(back) is first.M_EqStd and back == request == copy.deepcopy(request)
        try:
            plain.M_EqStd.from_json("{")
        except first.Error as e:
            assert type(e) is lazy.Error
        print("each load has its module, with the same classes")
        print(works(lazy))
    """, check


# Each thread's road to the module, and a round of it: the road's module
# used, true when it worked. The lazy road is the recipe of importlib's
# documentation for a lazy import, but for the spec, which it finds afresh
# each time: importlib.util.find_spec gives the spec of the module that
# sys.modules holds once there is one, and LazyLoader keeps its state in the
# spec, so that lazy modules that share one can leave each other lazy for
# good, on Python 3.13 with any module (RecursionError at every read of it,
# a pure-Python module's too). Its module keeps its own spec, whatever the
# other threads' loads do. Python's LazyLoader refuses a lazy module's load
# with ValueError where another thread's import has replaced
# sys.modules["msglib"] meanwhile, as it does for any module (a round that
# meets it is Python's, and false); what else a round raises fails it.
ROADS = """
        def lazy():
            spec = importlib.machinery.PathFinder.find_spec("msglib")
            loader = importlib.util.LazyLoader(spec.loader)
            spec.loader = loader
            module = importlib.util.module_from_spec(spec)
            sys.modules["msglib"] = module
            loader.exec_module(module)
            assert loaded(module).__spec__ is spec, "the spec of another load"
            return module
        def ordinary():
            import msglib
            return msglib
        ROADS = (lazy, ordinary) * 4
        def round_of(road):
            try:
                return works(loaded(road())) == WORKS
            except ValueError as e:
                if "substituted in sys.modules during a lazy load" not in str(e):
                    raise
                return False
"""


@case(processes=4)
def lazy_imports_in_threads():
    """The LazyLoader recipe in four threads beside ordinary imports in
    four more, many times over: each thread's modules work, and afterwards
    the module in sys.modules and a new import's."""
    def check(lines):
        assert lines == ["every thread's module worked", WORKS, WORKS], lines
    return ROADS + """
        failures, start = [], threading.Barrier(len(ROADS))
        def run(road):
            start.wait()
            try:
                if not sum(round_of(road) for _ in range(300)):
                    failures.append(f"{road.__name__}: no round worked")
            except BaseException as e:
                failures.append(f"{road.__name__}: {type(e).__name__}: {e}")
        threads = [threading.Thread(target=run, args=(road,)) for road in ROADS]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        print(failures or "every thread's module worked")
        print(works(loaded(sys.modules["msglib"])))
        del sys.modules["msglib"]
        import msglib
        print(works(msglib))
    """, check


@case(processes=10)
def lazy_imports_in_daemon_threads_at_exit():
    """The same in daemon threads, which Python ends at exit: every process
    ends with 0. The main thread ends once every thread has its module, so
    that none is within Python's own import locks (which Python 3.11 and
    3.12 free at exit under the threads that wait on them)."""
    def check(lines):
        assert lines == ["threads alive: 8"], lines
    return ROADS + """
        rounds = [0] * len(ROADS)
        def run(n, road):
            while True:
                rounds[n] += round_of(road)
        threads = started_together([lambda n=n, road=road: run(n, road) for n, road in enumerate(ROADS)])
        while not all(rounds) and all(thread.is_alive() for thread in threads):
            time.sleep(0.0005)
        time.sleep(random.uniform(0, 0.05))
        print("threads alive:", sum(thread.is_alive() for thread in threads))
    """, check


# Python code that the making runs, and that imports msglib: armed() from
# within the making, once another thread has asked for the module, makes
# the making thread import msglib (nested()) where each trigger does. The
# making imports nothing (nothing_imported_within_the_making), so no finder
# is such a trigger, and the events that it raises to audit hooks all come
# before its class Error, so no audit hook is one either.
TRIGGERS = {
    # At the next call of Python code that the making makes, as a debugger
    # or a coverage tool traces it: the body of its class Error.
    "trace_function": """
        armed = []
        def tracer(frame, event, arg):
            if armed and threading.get_ident() == armed[0]:
                armed.clear()
                nested()
        sys.settrace(tracer)
        def arm():
            armed.append(threading.get_ident())
    """,
    # A module of the user's, imported by Python code that the making runs.
    "module_of_the_user": """
        import os, tempfile
        folder = tempfile.mkdtemp()
        with open(os.path.join(folder, "users_module.py"), "w") as file:
            file.write("import __main__\\n__main__.nested()\\n")
        sys.path.insert(0, folder)
        def arm():
            import users_module
    """,
}
TRIGGER_NAMES = {"trace_function": "a trace function", "module_of_the_user": "a module of the user's"}
# What a nested import gets from within the making, on its own thread.
NESTED = "ImportError: msglib is being imported already, and is made once per process"
CYCLE = ("ImportError: msglib is being made by another thread, which waits for an import that this thread has "
         "under way")


def nested_import(trigger, first):
    """The case of an ordinary import and a making by module_from_spec,
    which takes no import lock of Python's (first says which makes), whose
    making imports msglib through the trigger once the other has asked."""
    def made():
        def check(lines):
            if first == "road":
                # The import waits for the making while it holds importlib's
                # lock of msglib, on which the making's nested import waits.
                expected = ["maker: works", f"asker: {CYCLE}", NESTED]
            else:
                expected = ["maker: works", "asker: works", NESTED]
            assert lines == expected, lines
        return TRIGGERS[trigger] + f"""
        spec = importlib.util.find_spec("msglib")
        refusals = []
        def nested():
            try:
                import msglib
                refusals.append("imported")
            except ImportError as e:
                refusals.append(f"ImportError: {{e}}")
        def road():
            return importlib.util.module_from_spec(spec)
        def outcome(got):
            if isinstance(got, ImportError):
                return f"ImportError: {{got}}"
            works(got)
            return "works"
        got = beside_an_import(road, {first == "road"}, then=arm)
        print("maker:", outcome(got["maker"]))
        print("asker:", outcome(got["asker"]))
        print(*refusals)
        """, check
    return made


for trigger in TRIGGERS:
    for first in ("road", "import"):
        maker, asker = ("module_from_spec", "an ordinary import") if first == "road" else (
            "an ordinary import", "module_from_spec")
        CASES.add(f"{trigger}_imports_msglib_{first}_first", f"""The making by {maker} imports msglib again
        through {TRIGGER_NAMES[trigger]}, once {asker} waits for it: the nested import is refused and the making
        goes on; where the waiting import holds the lock that the nested one waits for, it ends with
        ImportError.""", nested_import(trigger, first))


@case
def nothing_imported_within_the_making():
    """Once msglib's spec is found, a sys.meta_path finder, a path hook, an
    __import__ of the program's and an audit hook of import events record
    every call while importlib.util.module_from_spec makes the module: the
    making asks none of them (but for Python's own event of the load)."""
    def check(lines):
        assert lines == ["[('import', 'msglib')]", WORKS, "True"], lines
    return """
        import builtins
        spec = importlib.util.find_spec("msglib")
        calls = []
        class Finder:
            def find_spec(self, name, path=None, target=None):
                calls.append(("finder", name))
        def path_hook(path):
            calls.append(("path hook", path))
            raise ImportError
        def audit(event, args):
            if event == "import":
                calls.append((event, args[0]))
        imported = builtins.__import__
        def recorded(name, *args, **kwargs):
            calls.append(("__import__", name))
            return imported(name, *args, **kwargs)
        sys.addaudithook(audit)
        sys.meta_path.insert(0, Finder())
        sys.path_hooks.insert(0, path_hook)
        sys.path_importer_cache.clear()
        builtins.__import__ = recorded
        module = importlib.util.module_from_spec(spec)
        builtins.__import__ = imported
        print(calls)
        print(works(module))
        import collections.abc
        print(isinstance(module.M_UnderData().daCorrCoeff, collections.abc.MutableSequence))
    """, check


# Another thread imports collections.abc for the first time while msglib is
# made. Within that import, holding importlib's lock of collections.abc with
# the module half made in sys.modules, that thread either imports msglib
# itself (here from a trace function; a signal handler or a __del__ run by
# the collector takes the same road), or its import fails, once the making
# is done or waits for it. Neither reaches the making, which takes nothing
# from collections.abc, and the next import works.
THE_OTHER_THREAD = {
    "imports_msglib": """
        def within():
            import msglib
            return works(msglib)
    """,
    "fails": """
        def within():
            while not made.is_set() and not waiting_for_collections_abc():
                time.sleep(0.001)
            raise ImportError("the other thread's import failed")
    """,
}


def beside_collections_abc(within, road):
    def made():
        def check(lines):
            other = WORKS if within == "imports_msglib" else "ImportError: the other thread's import failed"
            assert lines == [f"making: {WORKS}", f"the other thread: {other}", f"next import: {WORKS}"], lines
        return THE_OTHER_THREAD[within] + f"""
        import os
        assert "collections.abc" not in sys.modules
        spec = importlib.util.find_spec("msglib")
        made, main = threading.Event(), threading.get_ident()
        def waiting_for_collections_abc():
            return running(main, "_lock_unlock_module")
        inside, got = threading.Event(), []
        def tracer(frame, event, arg):
            if frame.f_code.co_name == "<module>" and frame.f_code.co_filename.endswith(
                    os.path.join("collections", "abc.py")):
                sys.settrace(None)
                inside.set()
                got.append(within())
        def other():
            sys.settrace(tracer)
            try:
                import collections.abc
            except ImportError as e:
                got.append(f"ImportError: {{e}}")
        thread = threading.Thread(target=other)
        def start():
            thread.start()
            inside.wait()
            time.sleep(0.05)
        at_the_making(start)
        try:
            if {road == "module_from_spec"}:
                module = importlib.util.module_from_spec(spec)
            else:
                import msglib as module
            print("making:", works(module))
        except ImportError as e:
            print(f"making: ImportError: {{e}}, from {{e.__cause__!r}}")
        made.set()
        thread.join()
        print("the other thread:", *got)
        sys.modules.pop("msglib", None)
        try:
            import msglib
            print("next import:", works(msglib))
        except ImportError as e:
            print(f"next import: ImportError: {{e}}")
        """, check
    return made


for within in THE_OTHER_THREAD:
    for road in ("import", "module_from_spec"):
        CASES.add(f"another_thread_first_imports_collections_abc_and_{within}_{road}", f"""Another thread's first
        import of collections.abc, within which it {within.replace('_', ' ')}, while {road.replace('_', ' ')} makes
        msglib: the making works, and so does the next import.""", beside_collections_abc(within, road))


# A Python started without site has not loaded _collections_abc, which the
# module imports before its making is under way; a failure there makes
# nothing, and the next import works. The child starts such a Python.
WITHOUT_SITE = '''if True:
    import sys
    sys.path.insert(0, sys.argv[1])
    print("_collections_abc", "loaded" if "_collections_abc" in sys.modules else "not loaded")
    planted, asked = [PLANTED], []
    class Finder:
        def find_spec(self, name, path=None, target=None):
            if name == "_collections_abc":
                asked.append(name)
                if planted:
                    raise planted.pop()
    sys.meta_path.insert(0, Finder())
    try:
        import msglib
    except BaseException as e:
        print(f"{type(e).__name__}: {e}, from {e.__cause__!r}")
    import msglib
    print(*asked, sep=", ")
    print(msglib.M_EqStd(mOptStd=msglib.M_OptStd(dStrike=1.0)).to_json())
    import collections.abc
    print(isinstance(msglib.M_UnderData().daCorrCoeff, collections.abc.MutableSequence))
'''
PLANTED = {"ImportError": ("ImportError('planted')", "ImportError: msglib needs collections.abc.MutableSequence, "
                           "from Python's module _collections_abc, from ImportError('planted')"),
           "KeyboardInterrupt": ("KeyboardInterrupt()", "KeyboardInterrupt: , from None")}


def failure_before_the_making(kind):
    def made():
        planted, expected = PLANTED[kind]
        def check(lines):
            assert lines == ["_collections_abc not loaded", expected, "_collections_abc, _collections_abc",
                             WORKS, "True"], lines
        return f"""
        import os, subprocess
        folder = os.path.dirname(importlib.util.find_spec("msglib").submodule_search_locations[0])
        child = subprocess.run([sys.executable, "-S", "-c", {WITHOUT_SITE.replace("PLANTED", planted)!r}, folder],
                               capture_output=True, text=True, timeout=60)
        print(child.stdout + child.stderr, end="")
        """, check
    return made


for kind in PLANTED:
    CASES.add(f"a_failure_before_the_making_{kind}", f"""A Python started without site imports msglib, whose
    import of _collections_abc, before its making is under way, meets {kind}: the import raises it, as
    ImportError where it is an Exception, and the next import works.""", failure_before_the_making(kind))


@case
def errors_while_python_ends():
    """A __del__ that Python's finalization runs meets the module's errors:
    a wrong type (through a field, a list's methods, a keyword), a document
    that does not read, an unknown key with its hint, an unknown class. Each
    is the same, in class, text and attributes, as the same call made
    before."""
    def check(lines):
        assert lines == ["8 errors, the hint among them", "the same errors while Python ends"], lines
    return """
        import msglib
        def attempts(msglib):
            def attempt():
                results = []
                underlying = msglib.M_UnderData()
                for call in (lambda: setattr(underlying, "daCorrCoeff", ["x"]),
                             lambda: underlying.daCorrCoeff.append("x"),
                             lambda: underlying.daCorrCoeff.extend(["x"]),
                             lambda: msglib.M_OptStd(dStrike="x"),
                             lambda: msglib.M_EqStd.from_json('{"mOptStd":{"dStrike":"x"}}'),
                             lambda: msglib.M_EqStd.from_json('{"mOptStd":{"dStrik":1}}'),
                             lambda: msglib.M_EqStd.from_dict({"mOptStd": {"dStrik": 1.0}}),
                             lambda: msglib.new("M_NoSuchClass")):
                    try:
                        call()
                        results.append("no error")
                    except Exception as e:
                        results.append((type(e), str(e), e.args, [getattr(e, name, None) for name in (
                            "code", "path", "offset", "line", "column", "char_offset")]))
                return results
            return attempt
        class AtExit:
            def __init__(self, attempt):
                self.attempt = attempt
                self.before = attempt()
            def __del__(self):
                after = self.attempt()
                print("the same errors while Python ends" if after == self.before else f"while Python ends: {after}")
        at_exit = AtExit(attempts(msglib))
        hints = [result for result in at_exit.before if 'did you mean "dStrike"' in result[1]]
        print(f"{len(at_exit.before)} errors{', the hint among them' if len(hints) == 2 else ''}")
    """, check


@case(returncode=-signal.SIGINT)
def ctrl_c_during_the_first_import():
    """Ctrl-C during the first import raises KeyboardInterrupt, which ends
    the process as Python ends it for any module's import: by SIGINT (the
    shell's 130)."""
    def check(lines):
        assert lines == ["KeyboardInterrupt"], lines
    return """
        import signal
        def uncaught(kind, error, traceback):
            print(kind.__name__)
            sys.__excepthook__(kind, error, traceback)
        sys.excepthook = uncaught
        at_the_making(lambda: signal.raise_signal(signal.SIGINT))
        import msglib
        print("imported")
    """, check


@case
def ctrl_c_during_the_first_import_caught():
    """KeyboardInterrupt from the first import, caught: every later import
    is refused, as after any first import that failed."""
    def check(lines):
        assert lines == ["KeyboardInterrupt",
                         "ImportError: msglib failed to import earlier in this process, and is made once per process"
                         ], lines
    return """
        import signal
        at_the_making(lambda: signal.raise_signal(signal.SIGINT))
        try:
            import msglib
        except KeyboardInterrupt as e:
            print(type(e).__name__)
        try:
            import msglib
        except ImportError as e:
            print(f"ImportError: {e}")
    """, check


if __name__ == "__main__":
    sys.exit(CASES.main(sys.argv[1:]))
