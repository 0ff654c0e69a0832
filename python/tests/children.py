"""Cases that run in child processes of the interpreter that runs them, so
that a hang or a crash fails its case with what the child printed
(faulthandler gives the stacks of a child that hangs). A file of cases
makes a Cases with the code that its children share, and registers each
case with @cases.case: a function that gives the child's code and a check of
the lines that the child printed; processes says how many children run it,
side by side. The file's tests run its cases under pytest; as a script (for
CI's other Pythons, which have no pytest), cases.main(sys.argv[1:]) runs
every case, or those named, prints a line for each, and gives 1 unless every
case ran and passed."""
import subprocess
import sys
import textwrap

# A child prints its stacks and ends some time before its case gives up on it.
TIMEOUT = 90


class Cases(dict):
    """The cases of a file, by name; helper is the code that every child runs
    first, which may name HANG_AFTER (when faulthandler ends a child)."""

    def __init__(self, helper):
        super().__init__()
        self.helper = helper.replace("HANG_AFTER", str(TIMEOUT - 15))

    def case(self, function=None, *, processes=1):
        """Registers a case; @case or @case(processes=N)."""
        def register(function):
            function.processes = processes
            self[function.__name__] = function
            return function
        return register(function) if function else register

    def failure(self, name):
        """Runs a case in its child processes, side by side: None when each
        ended with 0 and printed what the case expects, else what went wrong."""
        code, check = self[name]()
        command = [sys.executable, "-u", "-X", "faulthandler", "-c", self.helper + textwrap.dedent(code)]
        children = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    for _ in range(self[name].processes)]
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
        if problems:
            return f"{len(problems)} of {len(children)} children failed; the first:\n{problems[0]}"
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
