"""The README's examples are what the programs print, so that none can go
stale: each shell example in a fenced block ("$ command" and the lines it
prints) runs as shown, and the JSON comments of its C++ blocks are what the
library writes and says.

Environment (ctest sets it): README, the file; MSGTOOL, the program, whose
folder comes first on the PATH of the examples. The road of one request is
checked by the test `example` (examples/request_road.expected), the Python
block by python/tests/test_readme.py.
"""

import os
import re
import subprocess
import tempfile
import unittest

MSGTOOL = os.environ.get("MSGTOOL", "msgtool")


def blocks(language):
    """The fenced blocks of the README in the language ("" for none): a list
    of (line number of the fence, [lines])."""
    with open(os.environ["README"], encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, inside = [], None
    for number, line in enumerate(lines, 1):
        if inside is None and line.startswith("```"):
            inside = (number, []) if line[3:].strip() == language else (number, None)
        elif inside is not None and line.startswith("```"):
            if inside[1] is not None:
                found.append(inside)
            inside = None
        elif inside is not None and inside[1] is not None:
            inside[1].append(line)
    return found


def shell_examples():
    """(line number, command, the lines shown after it) of every "$ " line."""
    examples = []
    for start, lines in blocks(""):
        for i, line in enumerate(lines):
            if line.startswith("$ "):
                shown = []
                for after in lines[i + 1:]:
                    if after.startswith("$ "):
                        break
                    shown.append(after)
                examples.append((start + 1 + i, line[2:], shown))
    return examples


def msgtool(*args, stdin=b""):
    done = subprocess.run([MSGTOOL, *args], input=stdin, capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


class ShellExamples(unittest.TestCase):
    def test_each_command_prints_what_is_shown(self):
        # The commands of one README run in one folder, in order, so that a
        # file one example writes is there for the next; standard error is
        # shown where it comes, as on a terminal.
        examples = shell_examples()
        self.assertTrue(examples, "the README shows no shell example")
        environment = dict(os.environ, PATH=os.path.dirname(os.path.abspath(MSGTOOL)) + os.pathsep + os.environ["PATH"])
        with tempfile.TemporaryDirectory() as folder:
            for line, command, shown in examples:
                with self.subTest(line=line, command=command):
                    done = subprocess.run(["sh", "-c", command], cwd=folder, env=environment, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, timeout=60)
                    printed = done.stdout.decode()
                    self.assertEqual(printed, "".join(text + "\n" for text in shown),
                                     f"README.md:{line}: `{command}` prints otherwise than shown")

    def test_the_commands_listed_are_msgtools(self):
        # The indented list of msgtool's commands names each as its usage does.
        usage = msgtool("--help")[1]
        with open(os.environ["README"], encoding="utf-8") as f:
            listed = re.findall(r"^    msgtool (\S+)", f.read(), re.M)
        self.assertTrue(listed)
        for command in listed:
            with self.subTest(command=command):
                self.assertRegex(usage, rf"\n  {re.escape(command)}[ ,]")


class JsonComments(unittest.TestCase):
    """In the C++ blocks, a comment line that holds a JSON object is a
    document that the library writes, of the first class the block names;
    "// DOCUMENT gives" followed by "// TEXT" is a bad document and the
    failure text that reading it leaves."""

    def comments(self):
        found = []
        for start, lines in blocks("cpp"):
            names = re.findall(r"\bM_[A-Za-z0-9_]+", "\n".join(lines))
            for i, line in enumerate(lines):
                text = line.strip()
                if text.startswith("// {"):
                    found.append((start + 1 + i, names[0] if names else None, text[3:], lines[i + 1:i + 2]))
        return found

    def test_documents_are_the_librarys_and_failures_its_texts(self):
        comments = self.comments()
        self.assertTrue(comments, "the README's C++ blocks show no JSON")
        for line, name, text, following in comments:
            with self.subTest(line=line):
                self.assertIsNotNone(name, f"README.md:{line}: the block names no class")
                if text.endswith(" gives"):
                    document = text[:-len(" gives")]
                    self.assertTrue(following and following[0].strip().startswith("// "), f"README.md:{line + 1}")
                    failure = following[0].strip()[3:]
                    self.assertEqual(msgtool("check", name, stdin=document.encode()),
                                     (1, "", f"msgtool: standard input: {failure}\n"), f"README.md:{line}")
                else:
                    # What the library writes reads back to itself.
                    self.assertEqual(msgtool("json", name, stdin=text.encode()), (0, text + "\n", ""),
                                     f"README.md:{line}")


if __name__ == "__main__":
    unittest.main()
