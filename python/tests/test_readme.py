"""The README's Python example runs as shown: each block executes, and an
assignment whose comment shows a quoted text gives that text, where "..."
stands for any part left out.

The C++ and shell examples are checked by tests/test_readme.py."""
import ast
import contextlib
import io
import pathlib
import re

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"


def python_blocks():
    """(line number of the first line, source) of each ```python block, a
    block indented in a list item taken out of its indentation."""
    found, lines, start, indent = [], None, 0, 0
    for number, line in enumerate(README.read_text(encoding="utf-8").split("\n"), 1):
        if lines is None and line.strip() == "```python":
            lines, start, indent = [], number + 1, len(line) - len(line.lstrip())
        elif lines is not None and line.strip().startswith("```"):
            found.append((start, "\n".join(lines)))
            lines = None
        elif lines is not None:
            lines.append(line[indent:])
    return found


def test_the_python_examples_run_as_shown():
    blocks = python_blocks()
    assert blocks, "the README shows no Python example"
    for start, source in blocks:
        names = {}
        with contextlib.redirect_stdout(io.StringIO()):
            exec(compile(source, f"README.md:{start}", "exec"), names)
        for offset, line in enumerate(source.split("\n")):
            shown = re.fullmatch(r"(\w+) = .*#\s*('.*')", line)
            if not shown:
                continue
            name, text = shown.group(1), ast.literal_eval(shown.group(2))
            pattern = ".*".join(map(re.escape, text.split("...")))
            assert re.fullmatch(pattern, names[name], re.S), (f"README.md:{start + offset}", names[name])
