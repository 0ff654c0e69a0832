"""The type stubs that the generator writes: they describe what the module
holds, and mypy checks a script's fields and types with them."""
import ast
import os
import re

import msglib
import pytest
from conftest import fields_of

HERE = os.path.dirname(os.path.abspath(__file__))
STUB = os.path.join(os.path.dirname(msglib.__file__), "__init__.pyi")

# What a field of each kind is annotated with; {m} is the member class.
ANNOTATIONS = {
    "integer": "int | None", "double": "float | None", "string": "str | None", "date": "str | None",
    "boolean": "bool | None", "integers": "_Ints", "doubles": "_Doubles", "message": "_Member[{m}]",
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
    functions = {node.name for node in tree.body if isinstance(node, ast.FunctionDef)}
    return classes, functions


def test_the_stub_describes_the_module():
    classes, functions = stub_classes()
    for cls in msglib.classes():
        expected = [(f.label, ANNOTATIONS[f.kind].format(m=f.member.__name__ if f.member else None))
                    for f in fields_of(cls)]
        assert classes.get(cls.__name__) == expected, cls
    public = {name for name in dir(msglib) if not name.startswith("_")}
    assert public == (set(classes) | functions) - {name for name in classes if name.startswith("_")}


def run_mypy(tmp_path, *scripts):
    api = pytest.importorskip("mypy.api")
    out, err, _ = api.run(["--strict", "--no-error-summary", "--show-error-codes", f"--cache-dir={tmp_path}",
                           *[os.path.join(HERE, s) for s in scripts]])
    assert not err, err
    return out.splitlines()


def test_mypy_checks_fields_and_types(tmp_path):
    errors = run_mypy(tmp_path, "stub_good.py", "stub_bad.py")
    with open(os.path.join(HERE, "stub_bad.py"), encoding="utf-8") as f:
        marked = {(n, m.group(1)) for n, line in enumerate(f, 1) for m in [re.search(r"# error: ([a-z-]+)$", line)] if m}
    found = set()
    for line in errors:
        match = re.match(r"(.*?):(\d+): error: .*  \[([a-z-]+)\]$", line)
        assert match and os.path.basename(match.group(1)) == "stub_bad.py", line
        found.add((int(match.group(2)), match.group(3)))
    assert found == marked, errors
