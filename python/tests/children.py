"""Cases that run in child processes of the interpreter that runs them, so
that a hang or a crash fails its case with what the child printed
(faulthandler gives the stacks of a child that hangs). A file of cases
makes a Cases with the code that its children share, and registers each
case with @cases.case: a function that gives the child's code and a check of
the lines that the child printed; processes says how many children run it,
SIDE_BY_SIDE at a time, and returncode how each must end (0 unless said). The
file's tests run its cases under pytest; as a script (for CI's other
Pythons, which have no pytest), cases.main(sys.argv[1:]) runs every case,
or those named, prints a line for each, and gives 1 unless every case ran
and passed. This file as a script runs every case of every file of cases
in its folder (case_files()), and gives 1 unless each file ran all its
cases and they passed:

    python children.py
"""
import importlib
import os
import re
import signal
import subprocess
import sys
import textwrap

# A child prints its stacks and ends some time before its case gives up on it.
TIMEOUT = 90
# A case's children run in waves of this many side by side. Thirty at once,
# each with threads that loop, starve one another of two busy cores for
# longer than the timeout, with or without msglib: a pure-Python road of
# daemon_threads.py, beside a second copy in a session of its own, lost 3 to
# 13 of its 30 children so (a thread's start waited 75 s for the GIL).
SIDE_BY_SIDE = 6

# Child code that the files of cases share, on the module's making.
# at_the_making(action) runs action() once, within the next making of the
# module, when it is under way (at its class Error); what action raises
# fails the making. asked_within_the_making(function, then=None) starts a
# thread that runs function from within the next making, which goes on once
# the thread has asked for the module, with then() when given; running(ident,
# *names) says whether a function of one of those names is among the Python
# frames of the thread ident; asking(thread) whether a thread has asked for
# the module (and waits while another thread makes it): in importlib's step
# that makes a module, or in a function named road that makes it.
# beside_an_import(road, road_first, then=None) runs road() and an ordinary
# import of msglib in two threads, the one that does not make asking within
# the other's making, and gives what each returned or raised, by "maker" and
# "asker". loaded(module)
# loads a lazy module (importlib.util.LazyLoader) by its first attribute
# read, which Python's LazyLoader refuses with ValueError when sys.modules
# holds another module of its name, as for any module; the module is whole
# after it. started_together(targets) starts a daemon thread for each
# target, which runs once every thread has started: Python 3.11's GIL can
# leave a thread that starts, or any thread that waits for it, without it
# for longer than a case's time while other threads loop, with or without
# msglib, and a start waits for the new thread to take it. It polls, taking
# no lock of Python's, which Python may free at exit under a thread that
# waits on it.
MAKING = """
def at_the_making(action):
    import builtins
    build_class = builtins.__build_class__
    def making(body, name, *args, **kwargs):
        if name == "Error":
            builtins.__build_class__ = build_class
            action()
        return build_class(body, name, *args, **kwargs)
    builtins.__build_class__ = making

def running(ident, *names):
    frame = sys._current_frames().get(ident)
    while frame:
        if frame.f_code.co_name in names:
            return True
        frame = frame.f_back
    return False

def asking(thread):
    return running(thread.ident, "create_module", "road")

def asked_within_the_making(function, then=None):
    import time
    thread = threading.Thread(target=function)
    def ask():
        thread.start()
        while not asking(thread) and thread.is_alive():
            time.sleep(0.001)
        time.sleep(0.05)
        if then:
            then()
    at_the_making(ask)
    return thread

def beside_an_import(road, road_first, then=None):
    def ordinary():
        import msglib
        return msglib
    maker, asker = (road, ordinary) if road_first else (ordinary, road)
    got = {}
    def run(name, function):
        try:
            got[name] = function()
        except BaseException as e:
            got[name] = e
    second = asked_within_the_making(lambda: run("asker", asker), then)
    run("maker", maker)
    second.join()
    return got

def started_together(targets):
    import time
    go = []
    def gated(target):
        while not go:
            time.sleep(0.0005)
        target()
    threads = [threading.Thread(target=gated, args=(target,), daemon=True) for target in targets]
    for thread in threads:
        thread.start()
    go.append(True)
    return threads

def loaded(module):
    try:
        module.__name__
    except ValueError as e:
        assert "substituted in sys.modules during a lazy load" in str(e), e
    return module
"""


def ended(child, returncode, check):
    """Waits for a child: None when it ended with returncode and printed
    what check expects, else what went wrong."""
    try:
        out, err = child.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        child.kill()
        out, err = child.communicate()
        return f"a child did not end within {TIMEOUT} s; it printed:\n{out}{err}"
    if child.returncode != returncode:
        return f"a child ended with {child.returncode}, not {returncode}:\n{out}{err}"
    try:
        check(out.splitlines())
    except AssertionError as e:
        return f"a child printed what the case does not expect: {e}\n{out}{err}"
    return None


def ctrl_c_as_from_a_terminal():
    """A child's SIGINT at its default, which Python turns into
    KeyboardInterrupt, also where the runner was started in the background
    of a shell, which ignores SIGINT for it and so for its children."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)


class Cases(dict):
    """The cases of a file, by name; helper is the code that every child runs
    first, which may name HANG_AFTER (when faulthandler ends a child)."""

    def __init__(self, helper):
        super().__init__()
        self.helper = helper.replace("HANG_AFTER", str(TIMEOUT - 15))

    def case(self, function=None, *, processes=1, returncode=0):
        """Registers a case; @case or @case(processes=N, returncode=R)."""
        def register(function):
            function.processes = processes
            function.returncode = returncode
            self[function.__name__] = function
            return function
        return register(function) if function else register

    def add(self, name, doc, function, **options):
        """Registers function, a case that a table of the file's makes,
        under the name and doc given; options as for case."""
        function.__name__, function.__doc__ = name, doc
        return self.case(function, **options)

    def failure(self, name):
        """Runs a case in its child processes, SIDE_BY_SIDE at a time: None
        when each ended as the case says and printed what it expects, else
        what went wrong."""
        code, check = self[name]()
        command = [sys.executable, "-u", "-X", "faulthandler", "-c", self.helper + textwrap.dedent(code)]
        processes, returncode = self[name].processes, self[name].returncode
        problems = []
        for first in range(0, processes, SIDE_BY_SIDE):
            children = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                         preexec_fn=ctrl_c_as_from_a_terminal)
                        for _ in range(min(SIDE_BY_SIDE, processes - first))]
            for child in children:
                problem = ended(child, returncode, check)
                if problem:
                    problems.append(problem)
        if problems:
            return f"{len(problems)} of {processes} children failed; the first:\n{problems[0]}"
        return None

    def main(self, names):
        unknown = [name for name in names if name not in self]
        if unknown:
            print(f"no case named {', '.join(unknown)}; the cases: {', '.join(self)}", file=sys.stderr)
            return 2
        failed = 0
        for name in names or self:
            problem = self.failure(name)
            print(f"{'FAILED' if problem else 'ok'} {name} (Python {sys.version.split()[0]})", flush=True)
            if problem:
                failed += 1
                print(textwrap.indent(problem, "    "), flush=True)
        print(f"{len(names or self) - failed} passed, {failed} failed")
        return 1 if failed else 0


def case_files(folder=os.path.dirname(os.path.abspath(__file__))):
    """The modules of the files of cases in the folder, by name: those that
    make their cases as CASES = children.Cases(...)."""
    found = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py"):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                if re.search(r"^CASES = children\.Cases\(", file.read(), re.MULTILINE):
                    found.append(name[:-3])
    return found


def main():
    files = case_files()
    if not files:
        print("no file of cases was found")
        return 1
    failed = []
    for name in files:
        print(f"== {name}.py", flush=True)
        cases = getattr(importlib.import_module(name), "CASES", None)
        if not cases:
            print(f"{name}.py has no cases")
            failed.append(name)
        elif cases.main([]) != 0:
            failed.append(name)
    print(f"files of cases: {len(files) - len(failed)} of {len(files)} passed"
          f"{'; failed: ' + ', '.join(failed) if failed else ''}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
