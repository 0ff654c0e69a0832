"""The type stubs that the generator writes: they describe what the module
holds, and mypy checks a script's fields and types with them."""
import ast
import inspect
import os
import re
import runpy
import subprocess
import sys

import msglib
import pytest
from conftest import fields_of

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE_PATH = os.path.dirname(os.path.dirname(msglib.__file__))
STUB = os.path.join(os.path.dirname(msglib.__file__), "__init__.pyi")
ALLOWLIST = os.path.join(HERE, "stubtest_allowlist.txt")

# What a field of each kind is annotated with; {m} is the member class.
ANNOTATIONS = {
    "integer": "_Int", "double": "_Double", "string": "_Value[str]", "date": "_Value[str]",
    "boolean": "_Bool", "integers": "_Ints", "doubles": "_Doubles", "message": "_Member[{m}]",
    "messages": "_Members[{m}]",
}


def stub_classes():
    with open(STUB, encoding="utf-8") as f:
        tree = ast.parse(f.read())
    classes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            classes[node.name] = [(item.target.id, ast.unparse(item.annotation)) for item in node.body
                                  if isinstance(item, ast.AnnAssign)]
    return classes


def test_the_stub_types_each_field_by_its_kind():
    """What mypy.stubtest cannot see: that a field's annotation fits its kind
    (the module's fields are all of one type, msglib.Field)."""
    classes = stub_classes()
    for cls in msglib.classes():
        expected = [(f.label, ANNOTATIONS[f.kind].format(m=f.member.__name__ if f.member else None))
                    for f in fields_of(cls)]
        assert classes.get(cls.__name__) == expected, cls


def stub_tree():
    with open(STUB, encoding="utf-8") as f:
        return ast.parse(f.read())


def kinds(arguments, skip_first):
    """The kinds of a stub's parameters, as inspect names them."""
    listed = [("POSITIONAL_ONLY", a.arg) for a in arguments.posonlyargs]
    listed += [("POSITIONAL_OR_KEYWORD", a.arg) for a in arguments.args]
    listed += [("KEYWORD_ONLY", a.arg) for a in arguments.kwonlyargs]
    return listed[1:] if skip_first else listed


def runtime_kinds(function, skip_first):
    parameters = list(inspect.signature(function).parameters.values())
    listed = [(p.kind.name, p.name) for p in parameters]
    return listed[1:] if skip_first else listed


def test_parameters_are_marked_as_at_run_time():
    """What mypy.stubtest cannot see (test_the_stub_matches_the_module sees
    the rest): every constructor's parameters, keyword-only, as
    inspect.signature gives them on the class (so that a positional call
    fails mypy), and the list views' methods, whose parameters pybind11 names
    only in their docstrings."""
    tree = stub_tree()
    stub_functions = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    stub_functions[f"{node.name}.{item.name}"] = item
    for cls in msglib.classes():
        assert kinds(stub_functions[f"{cls.__name__}.__init__"].args, True) == runtime_kinds(cls, False), cls
        with pytest.raises(TypeError, match="keyword arguments only"):
            cls(None)
    # The list views' methods are pybind11's: its signature names the
    # parameters that take keywords; arg0, arg1, ... take none.
    for cls in (msglib.IntList, msglib.DoubleList, msglib.MessageList):
        for name in vars(cls):
            stub = stub_functions.get(f"{cls.__name__}.{name}")
            doc = (getattr(cls, name).__doc__ or "").split("\n")[0]
            if not stub or not doc.startswith(f"{name}("):
                continue
            expected, keywords_only = [], False
            for part in doc[doc.index("(") + 1:doc.rindex(") ->")].split(",")[1:]:  # self left out
                name = part.split(":")[0].strip()
                if name == "*":
                    keywords_only = True
                elif name != "*args":
                    expected.append("KEYWORD_ONLY" if keywords_only else
                                    "POSITIONAL_ONLY" if re.fullmatch(r"arg\d+", name) else "POSITIONAL_OR_KEYWORD")
            assert [kind for kind, _ in kinds(stub.args, True)] == expected, (cls, name, doc)
    request = msglib.M_EqStd()
    request.maUnderSpecB.resize(n=1)
    assert request.maUnderSpecB.append(message=None) is not None


def test_new_has_an_overload_per_class():
    literals = {}
    for node in stub_tree().body:
        if isinstance(node, ast.FunctionDef) and node.name == "new":
            annotation = node.args.args[0].annotation
            if isinstance(annotation, ast.Subscript):
                literals[ast.literal_eval(annotation.slice)] = ast.unparse(node.returns)
    assert literals == {cls.__name__: cls.__name__ for cls in msglib.classes()}


def skip_unless_mypy():
    # mypy reads the stubs, not the module: under the sanitizer, whose runtime
    # is preloaded into mypy's own compiled code too, it would only be slower.
    if os.environ.get("MSGLIB_TEST_SANITIZED"):
        pytest.skip("mypy runs none of the module's code")
    pytest.importorskip("mypy")


def run_mypy(tmp_path, scripts, options=()):
    """mypy as the README runs it: MYPYPATH=build/default/python mypy
    script.py, with no PYTHONPATH, under which mypy would take the package
    for an installed one and show none of the stubs' own errors."""
    skip_unless_mypy()
    environment = {name: value for name, value in os.environ.items() if name not in ("PYTHONPATH", "MYPYPATH")}
    environment["MYPYPATH"] = PACKAGE_PATH
    # The build folder keeps mypy's cache from one run to the next, a folder
    # for each set of options, whose results differ.
    cache = os.path.join(os.environ.get("MSGLIB_TEST_MYPY_CACHE") or str(tmp_path / "cache"),
                         *[option.lstrip("-") for option in options])
    result = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--show-error-codes",
                             f"--cache-dir={cache}", *options, *[os.path.join(HERE, s) for s in scripts]],
                            cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert not result.stderr, result.stderr
    return result.stdout.splitlines()


# A line marked "# error: <code>" is one that mypy must refuse with that
# code; it passes every other line, the good scripts whole.
GOOD_SCRIPTS = ("stub_good.py", "stub_numpy_good.py")
BAD_SCRIPTS = ("stub_bad.py", "stub_numpy_bad.py")


@pytest.mark.parametrize("scripts, options", [
    (GOOD_SCRIPTS + BAD_SCRIPTS, ()),
    # As where numpy is not installed (mypy sees no installed package): the
    # stubs, which name none of numpy's types, refuse what they refuse with it.
    (("stub_good.py", "stub_bad.py"), ("--no-site-packages",)),
])
def test_mypy_checks_fields_and_types(tmp_path, scripts, options):
    errors = run_mypy(tmp_path, scripts, options)
    marked = set()
    for script in scripts:
        with open(os.path.join(HERE, script), encoding="utf-8") as f:
            marked |= {(script, n, m.group(1)) for n, line in enumerate(f, 1)
                       for m in [re.search(r"# error: ([a-z-]+)$", line)] if m}
    found = {}
    for line in errors:
        if ": note: " in line:
            continue
        match = re.match(r"(.*?):(\d+): error: .*  \[([a-z-]+)\]$", line)
        assert match, line
        found[(os.path.basename(match.group(1)), int(match.group(2)), match.group(3))] = line
    unmarked = [line for place, line in found.items() if place not in marked]
    assert not unmarked and found.keys() == marked, (unmarked, sorted(marked - found.keys()))


@pytest.mark.parametrize("script", GOOD_SCRIPTS)
def test_the_module_takes_what_mypy_passes(script):
    """The good scripts run: the stubs take nothing there that the module
    refuses."""
    runpy.run_path(os.path.join(HERE, script), run_name="__main__")


def test_the_stub_matches_the_module(tmp_path):
    """mypy.stubtest: every class, function and method of the module has a
    stub with its parameters, and the stub nothing that the module lacks,
    but for what stubtest_allowlist.txt lists. It runs on a copy of the stub
    with its errors shown (--strict), which it reports first; the copy keeps
    three of new()'s overloads by name, whose check mypy makes pair by pair
    (half a minute for all of them: they differ by their literal alone)."""
    skip_unless_mypy()
    with open(STUB, encoding="utf-8") as f:
        lines = f.read().split("\n")
    assert "# mypy: ignore-errors" in lines
    kept, overloads = [], 0
    for line in lines:
        if kept and kept[-1] == "@_overload":
            overloads += 1
            if overloads > 3:
                kept[-1:] = []
                continue
        if line != "# mypy: ignore-errors":
            kept.append(line)
    (tmp_path / "msglib").mkdir()
    (tmp_path / "msglib" / "__init__.pyi").write_text("\n".join(kept), encoding="utf-8")
    (tmp_path / "mypy.ini").write_text("[mypy]\nstrict = True\n", encoding="utf-8")
    environment = dict(os.environ, MYPYPATH=str(tmp_path))
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "msglib", f"--allowlist={ALLOWLIST}",
                             f"--mypy-config-file={tmp_path / 'mypy.ini'}"],
                            cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
