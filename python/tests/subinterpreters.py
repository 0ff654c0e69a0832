"""msglib in the main interpreter only: the cases, each run in a child
process of the interpreter that runs this, so that a hang or a crash fails
its case with what the child printed (faulthandler gives the stacks of a
child that hangs). test_subinterpreters.py runs them under pytest; without
pytest, for an interpreter with msglib installed (CI's 3.12 and 3.13):

    python subinterpreters.py [CASE...]

runs every case (or those named), prints a line for each, and exits with 1
unless every case ran and passed."""
import subprocess
import sys
import textwrap

# A child prints its stacks and ends some time before its case gives up on it.
TIMEOUT = 90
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
# of a kind, destroys it, and gives "ran" or "Class: text" of what the code
# raised. 3.11 and 3.12 name the module _xxsubinterpreters (3.11 makes legacy
# subinterpreters only), 3.13 _interpreters.
HELPER = f"""
import faulthandler, sys, threading
faulthandler.dump_traceback_later({TIMEOUT - 15}, exit=True)
try:
    import _interpreters
except ImportError:
    import _xxsubinterpreters as _interpreters

def in_subinterpreter(code, kind="legacy"):
    if sys.version_info >= (3, 13):
        sub = _interpreters.create(kind)
    elif sys.version_info >= (3, 12):
        sub = _interpreters.create(isolated=kind == "isolated")
    else:
        assert kind == "legacy", kind
        sub = _interpreters.create()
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

CASES = {}


def case(function):
    """A case: a function that gives the child's code and checks the lines
    that the child printed."""
    CASES[function.__name__] = function
    return function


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
    """A second import after del sys.modules, importlib.reload and a module
    made again through importlib's own steps give the module made first,
    whose classes and objects work on; an object of the first import is one
    of the second's classes. Thousands of imports leave nothing behind."""
    def check(lines):
        assert lines == ["same", '{"mOptStd":{"dStrike":2}}',
                         WORKS], lines
    return """
        import importlib, importlib.util
        import msglib
        first, OptStd = msglib, msglib.M_OptStd
        kept = msglib.M_EqStd(mOptStd=OptStd(dStrike=1.0))
        del sys.modules["msglib"]
        import msglib
        again = importlib.util.module_from_spec(first.__spec__)
        assert msglib is first and importlib.reload(msglib) is first and again is first
        assert msglib.M_OptStd is OptStd and isinstance(kept, msglib.M_EqStd)
        print("same")
        kept.mOptStd.dStrike += 1
        print(kept.to_json())
        print(works(msglib))
        # Each import after the first leaves nothing behind: Python's blocks
        # in use (none counted where Python allocates through malloc) stay as
        # they were, give or take a few, over thousands of imports.
        def imported_again():
            del sys.modules["msglib"]
            import msglib
            made = importlib.util.module_from_spec(msglib.__spec__)
            msglib.__spec__.loader.exec_module(made)
        for _ in range(200):
            imported_again()
        before = sys.getallocatedblocks()
        for _ in range(4000):
            imported_again()
        assert sys.getallocatedblocks() - before < 400, sys.getallocatedblocks() - before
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
        assert msglib is first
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
        import builtins, importlib.util
        spec = importlib.util.find_spec("msglib")
        build_class, inner = builtins.__build_class__, []
        def again(body, name, *args, **kwargs):
            if name == "Error" and not inner:
                inner.append(1)
                try:
                    importlib.util.module_from_spec(spec)
                except ImportError as e:
                    print(f"ImportError: {e}")
            return build_class(body, name, *args, **kwargs)
        builtins.__build_class__ = again
        import msglib
        builtins.__build_class__ = build_class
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
        import builtins
        build_class = builtins.__build_class__
        def refuse(body, name, *args, **kwargs):
            if name == "Error":
                raise RuntimeError("no classes today")
            return build_class(body, name, *args, **kwargs)
        builtins.__build_class__ = refuse
        try:
            import msglib
        except ImportError as e:
            print(f"ImportError: {e}, from {type(e.__cause__).__name__}: {e.__cause__}")
        builtins.__build_class__ = build_class
        try:
            import msglib
        except ImportError as e:
            print(f"ImportError: {e}")
    """, check


@case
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
threads_of_subinterpreters_first.processes = 6


@case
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
threads_of_subinterpreters_beside_the_main_import.processes = 4


def failure(name):
    """Runs a case in its child processes, side by side: None when each
    ended well and printed what the case expects, else what went wrong."""
    code, check = CASES[name]()
    command = [sys.executable, "-u", "-X", "faulthandler", "-c", HELPER + textwrap.dedent(code)]
    children = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for _ in range(getattr(CASES[name], "processes", 1))]
    problems = []
    for child in children:
        try:
            out, err = child.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            child.kill()
            out, err = child.communicate()
            problems.append(f"a child did not end within {TIMEOUT} s; it printed:\n{out}{err}")
            continue
        if child.returncode != 0:
            problems.append(f"a child ended with {child.returncode}:\n{out}{err}")
            continue
        try:
            check(out.splitlines())
        except AssertionError as e:
            problems.append(f"a child printed what the case does not expect: {e}\n{out}{err}")
    return "\n".join(problems) or None


def main(names):
    unknown = [name for name in names if name not in CASES]
    if unknown:
        print(f"no case named {', '.join(unknown)}; the cases: {', '.join(CASES)}", file=sys.stderr)
        return 2
    failed = 0
    for name in names or CASES:
        problem = failure(name)
        print(f"{'FAILED' if problem else 'ok'} {name} (Python {sys.version.split()[0]})", flush=True)
        if problem:
            failed += 1
            print(textwrap.indent(problem, "    "), flush=True)
    print(f"{len(names or CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
