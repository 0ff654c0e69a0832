"""The test classes of a Python unittest module, for the test runner
(cmake/GTestSuites.cmake), which runs each class as a test of its own.

    unittest_classes.py list FILE
        prints, separated by ";", the classes of the file that have tests and
        derive from unittest.TestCase, directly or through classes of the
        same file. It reads the source without importing it: when CMake
        configures, the programs that the module runs are not built yet.
    unittest_classes.py check MODULE NAME...
        imports the module and fails, naming them, when it has a class with
        tests that is not among the NAMEs: one that the reading of the
        source missed (a base class from another module, say), which no test
        would run.
"""

import ast
import importlib
import sys
import unittest


def listed(path):
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    # Per test class of the file: whether it has tests, its own or inherited.
    has_tests = {}
    for node in tree.body:
        if not isinstance(node, ast.ClassDef):
            continue
        bases = [ast.unparse(base) for base in node.bases]
        if not any(base in ("unittest.TestCase", "TestCase") or base in has_tests for base in bases):
            continue
        own = any(isinstance(item, (ast.FunctionDef, ast.AsyncFunctionDef)) and item.name.startswith("test")
                  for item in node.body)
        has_tests[node.name] = own or any(has_tests.get(base, False) for base in bases)
    return [name for name, tests in has_tests.items() if tests]


def unlisted(module_name, names):
    module = importlib.import_module(module_name)
    loader = unittest.TestLoader()
    return [name for name, value in vars(module).items()
            if isinstance(value, type) and issubclass(value, unittest.TestCase)
            and value.__module__ == module.__name__ and loader.getTestCaseNames(value) and name not in names]


def main(argv):
    if len(argv) == 2 and argv[0] == "list":
        print(";".join(listed(argv[1])))
        return 0
    if len(argv) >= 2 and argv[0] == "check":
        sys.path.insert(0, ".")
        missed = unlisted(argv[1], set(argv[2:]))
        if missed:
            print(f"{argv[1]}: no test runs the classes {', '.join(missed)}: derive them from unittest.TestCase "
                  "or from a test class of the same file", file=sys.stderr)
            return 1
        print(f"{argv[1]}: every test class runs as a test of its own: {', '.join(argv[2:])}")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
