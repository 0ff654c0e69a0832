"""msglib among Python's loaders, and while Python ends: each load gets a
module object of its own, which holds the classes made once (a loader's
change to its module, such as importlib.util.LazyLoader's, stays there); no
wait for another thread's making can hang, since one that the making itself
waits for ends with ImportError; msglib's errors are its ordinary ones while
Python ends; Ctrl-C during the first import is KeyboardInterrupt. Each case
runs in child processes (children.py). test_loaders.py runs them under
pytest; without pytest, for an interpreter with msglib installed (CI's 3.12
and 3.13):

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
        threads = [threading.Thread(target=run, args=(n, road), daemon=True) for n, road in enumerate(ROADS)]
        for thread in threads:
            thread.start()
        while not all(rounds) and all(thread.is_alive() for thread in threads):
            time.sleep(0.0005)
        time.sleep(random.uniform(0, 0.05))
        print("threads alive:", sum(thread.is_alive() for thread in threads))
    """, check


# Python code that the making runs, and that imports msglib: armed() from
# within the making, once another thread has asked for the module, makes
# the making thread import msglib (nested()) where each trigger does.
TRIGGERS = {
    # At the next event that the making raises to audit hooks.
    "audit_hook": """
        armed = []
        def hook(event, args):
            if armed and threading.get_ident() == armed[0]:
                armed.clear()
                nested()
        sys.addaudithook(hook)
        def arm():
            armed.append(threading.get_ident())
    """,
    # At the next module that the making imports.
    "meta_path_finder": """
        armed = []
        class Finder:
            def find_spec(self, name, path=None, target=None):
                if armed and threading.get_ident() == armed[0]:
                    armed.clear()
                    nested()
                return None
        sys.meta_path.insert(0, Finder())
        assert "collections.abc" not in sys.modules  # which the making imports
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
TRIGGER_NAMES = {"audit_hook": "an audit hook", "meta_path_finder": "a sys.meta_path finder",
                 "module_of_the_user": "a module of the user's"}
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
