"""msgtool through its exit codes and output, as a user or a script runs it.

Environment (ctest sets it): MSGTOOL, the program; MSGTOOL_DOCUMENTS, the
program that writes the test documents with their Dump by the library itself;
MSGLIB_DICTIONARY_FILES, the family files separated by "|", the source that
`classes` and `describe` must agree with; MSGLIB_VERSION, the project's
version, which `--version` prints.
"""

import os
import re
import subprocess
import tempfile
import unittest

MSGTOOL = os.environ.get("MSGTOOL", "msgtool")


def run(*args, stdin=b""):
    """(exit code, standard output, standard error) of msgtool with args."""
    done = subprocess.run([MSGTOOL, *args], input=stdin, capture_output=True, timeout=60)
    return done.returncode, done.stdout, done.stderr


def dictionary():
    """{class name: (number, [(label, tag, kind, member or None)])}, fields in declaration order.

    A twin ("message N NAME same-fields-as SOURCE [plus]") has its source's
    fields, with the rows listed under it put in by tag."""
    classes, twins = {}, {}
    fields = None
    for path in os.environ["MSGLIB_DICTIONARY_FILES"].split("|"):
        with open(path, encoding="utf-8") as family:
            for line in family:
                words = line.split("#", 1)[0].split()
                if not words or words[0] == "family":
                    continue
                if words[0] == "message":
                    fields = []
                    classes[words[2]] = (int(words[1]), fields)
                    if words[3:4] == ["same-fields-as"]:
                        twins[words[2]] = words[4]
                elif line[0].isspace():
                    label, kind, tag = words[:3]
                    fields.append((label, int(tag), kind, words[3] if len(words) > 3 else None))
    for name, source in twins.items():
        number, added = classes[name]
        merged = list(classes[source][1])
        for row in added:
            at = max((i + 1 for i, field in enumerate(merged) if field[1] <= row[1]), default=0)
            merged.insert(at, row)
        classes[name] = (number, merged)
    return classes


USAGE = run("--help")[1]


class Usage(unittest.TestCase):
    def test_help_prints_the_usage_and_succeeds(self):
        self.assertTrue(USAGE.startswith(b"usage: msgtool COMMAND"), USAGE)
        for args in (["--help"], ["-h"], ["json", "M_EqStd", "--help"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args), (0, USAGE, b""))

    def test_version_prints_the_projects_version(self):
        self.assertIn(b"\n  --version ", USAGE)
        version = f"msgtool {os.environ['MSGLIB_VERSION']}\n".encode()
        for args in (["--version"], ["classes", "--version"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args), (0, version, b""))

    def test_wrong_arguments_exit_2_with_the_usage(self):
        cases = [
            ([], "no command given"),
            (["frobnicate"], "unknown command frobnicate"),
            (["classes", "M_EqStd"], "classes takes no arguments"),
            (["describe"], "describe needs a class"),
            (["describe", "M_EqStd", "M_FxStd"], "describe takes one class"),
            (["dump"], "dump needs a class"),
            (["check", "M_EqStd", "--bogus"], "unknown option --bogus"),
            (["dump", "M_EqStd", "--pretty"], "unknown option --pretty"),
            (["json", "M_EqStd", "a.json", "b.json"], "too many arguments: b.json"),
            (["diff", "M_EqStd", "a.json"], "diff needs a class and two documents"),
            (["diff", "M_EqStd", "a.json", "b.json", "c.json"], "too many arguments: c.json"),
            (["diff", "M_EqStd", "-", "-"], "diff reads standard input for one document at most"),
            (["diff", "M_EqStd", "a.json", "b.json", "--pretty"], "unknown option --pretty"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                self.assertEqual(run(*args), (2, b"", f"msgtool: {problem}\n".encode() + USAGE))


class Classes(unittest.TestCase):
    def test_every_class_of_the_dictionary_in_name_order(self):
        code, out, err = run("classes")
        self.assertEqual((code, err), (0, b""))
        lines = out.decode().splitlines()
        expected = sorted((name, number) for name, (number, _) in dictionary().items())
        self.assertEqual([tuple(line.split()) for line in lines], [(n, str(k)) for n, k in expected])
        # The numbers stand in one column.
        self.assertEqual(len({re.search(r" \d+$", line).start() for line in lines}), 1)
        self.assertTrue(out.endswith(b"\n"))


class Describe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.classes = dictionary()
        # The first class that has a field of each kind, and the request.
        chosen = {"M_EqStd"}
        for kind in ("integer", "double", "string", "date", "boolean", "integers", "doubles", "message", "messages"):
            chosen.add(next(n for n, (_, fields) in cls.classes.items() if any(f[2] == kind for f in fields)))
        cls.chosen = sorted(chosen)

    def test_fields_as_the_dictionary_gives_them_in_aligned_columns(self):
        for name in self.chosen:
            with self.subTest(name=name):
                number, fields = self.classes[name]
                code, out, err = run("describe", name)
                self.assertEqual((code, err), (0, b""))
                self.assertEqual(run("describe", str(number)), (code, out, err))
                lines = out.decode().splitlines()
                self.assertEqual(lines[0], f"{name} {number}")
                rows = [line.split() for line in lines[1:]]
                self.assertEqual(rows, [[l, str(t), k] + ([m] if m else []) for l, t, k, m in fields])
                # Labels from the third column, tags right-aligned, kinds and
                # member classes each in one column; no trailing spaces.
                found = [re.fullmatch(r"  (\S+) +(\d+)  (\S+)(?: +(\S+))?", line) for line in lines[1:]]
                self.assertTrue(all(found), out.decode())
                self.assertLessEqual(len({m.end(2) for m in found}), 1, out.decode())
                self.assertLessEqual(len({m.start(3) for m in found}), 1, out.decode())
                self.assertLessEqual(len({m.start(4) for m in found if m.group(4)}), 1, out.decode())

    def test_the_layout_byte_for_byte(self):
        # Two spaces, the labels in one column, two spaces, the tags right-
        # aligned, two spaces, the kinds, two spaces after the longest kind,
        # the member classes; no trailing spaces.
        for name in self.chosen:
            with self.subTest(name=name):
                number, fields = self.classes[name]
                label_width = max(len(label) for label, _, _, _ in fields)
                tag_width = max(len(str(tag)) for _, tag, _, _ in fields)
                kind_width = max(len(kind) for _, _, kind, _ in fields)
                expected = f"{name} {number}\n" + "".join(
                    f"  {label:<{label_width}}  {tag:>{tag_width}}  " + (f"{kind:<{kind_width}}  {member}" if member else kind) + "\n"
                    for label, tag, kind, member in fields)
                self.assertEqual(run("describe", name)[1].decode(), expected)

    def test_an_array_class_by_its_name(self):
        code, out, err = run("describe", "M_EqStd_Array")
        self.assertEqual((code, err), (0, b""))
        element = run("describe", "M_EqStd")[1]
        self.assertEqual(out, b"M_EqStd_Array: array of " + element)

    def test_an_unknown_class_fails(self):
        for name in ("M_Nope", "99999", "0", "3540x", "m_eqstd", "M_EqStd_Arra", "M_EqStd_Array_Array", "_Array"):
            with self.subTest(name=name):
                command = "describe" if len(name) % 2 else "json"
                self.assertEqual(run(command, name), (1, b"", f"msgtool: unknown class {name}\n".encode()))


# A document of every JSON shape the request has, with texts to escape and
# doubles whose shortest texts are tricky, and how it is written back: the
# library writes the same object (shapes.json of msgtool_test_documents) so.
SHAPES = (
    '{ "mOptStd" : {"sOptRight":"caf\\u00e9 \\"x\\"\\t\\u0001/\\/", "dStrike": 1e300},\n'
    '  "maUnderData":[{"daCorrCoeff":[0.1, 5e-324, -0.0, "NaN", "Infinity", "-Infinity",'
    " 0.30000000000000004, 1E2]}, {}, {\"dCurrentPrice\": null}],\n"
    '  "mSensitivityB": {"bZorGreeksCalcYN": false, "sCalcType": ""}, "mInstInfo": {}}'
).encode()
SHAPES_CANONICAL = (
    '{"mOptStd":{"sOptRight":"caf\u00e9 \\"x\\"\\t\\u0001//","dStrike":1e+300},'
    '"mSensitivityB":{"bZorGreeksCalcYN":false},'
    '"maUnderData":[{"daCorrCoeff":[0.1,5e-324,-0.0,"NaN","Infinity","-Infinity",0.30000000000000004,100]},{},{}]}\n'
).encode()
SHAPES_PRETTY = """{
  "mOptStd": {
    "sOptRight": "caf\u00e9 \\"x\\"\\t\\u0001//",
    "dStrike": 1e+300
  },
  "mSensitivityB": {
    "bZorGreeksCalcYN": false
  },
  "maUnderData": [
    {
      "daCorrCoeff": [0.1, 5e-324, -0.0, "NaN", "Infinity", "-Infinity", 0.30000000000000004, 100]
    },
    {},
    {}
  ]
}
""".encode()


class Read(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.path = staticmethod(lambda name: os.path.join(cls.directory.name, name))
        subprocess.run([os.environ["MSGTOOL_DOCUMENTS"], cls.directory.name], check=True)
        cls.files = {}
        for name in ("eqstd", "underspecb", "shapes"):
            for suffix in (".json", ".dump"):
                with open(cls.path(name + suffix), "rb") as f:
                    cls.files[name + suffix] = f.read()
        with open(cls.path("spaced.json"), "wb") as f:
            f.write(SHAPES)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def test_dump_is_the_librarys_dump_from_a_file_or_standard_input(self):
        document, dump = self.files["eqstd.json"], self.files["eqstd.dump"] + b"\n"
        self.assertEqual(run("dump", "M_EqStd", self.path("eqstd.json")), (0, dump, b""))
        self.assertEqual(run("dump", "3540", stdin=document), (0, dump, b""))
        self.assertEqual(run("dump", "M_EqStd", "-", stdin=document), (0, dump, b""))

    def test_json_writes_the_canonical_form_back(self):
        self.assertEqual(self.files["shapes.json"] + b"\n", SHAPES_CANONICAL)
        for name in ("eqstd.json", "shapes.json"):
            with self.subTest(name=name):
                self.assertEqual(run("json", "M_EqStd", self.path(name)), (0, self.files[name] + b"\n", b""))
        self.assertEqual(run("json", "M_EqStd", self.path("spaced.json")), (0, SHAPES_CANONICAL, b""))
        self.assertEqual(run("dump", "M_EqStd", self.path("spaced.json")), (0, self.files["shapes.dump"] + b"\n", b""))

    def test_a_large_document_is_read_whole(self):
        # Some megabytes: standard input and files arrive in many pieces.
        document = ('{"maUnderData":[{"daCorrCoeff":[' + ",".join(["0.25"] * 400000) + "]}]}").encode()
        path = self.path("large.json")
        with open(path, "wb") as f:
            f.write(document)
        self.assertEqual(run("json", "M_EqStd", stdin=document), (0, document + b"\n", b""))
        self.assertEqual(run("json", "M_EqStd", path), (0, document + b"\n", b""))

    def test_json_pretty_reads_back_to_the_same_document(self):
        self.assertEqual(run("json", "--pretty", "M_EqStd", self.path("spaced.json")), (0, SHAPES_PRETTY, b""))
        self.assertEqual(run("json", "M_EqStd", "--pretty", stdin=SHAPES_PRETTY), (0, SHAPES_PRETTY, b""))
        code, pretty, _ = run("json", "M_EqStd", self.path("eqstd.json"), "--pretty")
        self.assertEqual(code, 0)
        self.assertEqual(run("json", "M_EqStd", stdin=pretty), (0, self.files["eqstd.json"] + b"\n", b""))

    def test_an_array_class_reads_a_json_array(self):
        path = self.path("underspecb.json")
        self.assertEqual(run("dump", "M_UnderSpecB_Array", path), (0, self.files["underspecb.dump"] + b"\n", b""))
        self.assertEqual(run("json", "M_UnderSpecB_Array", path), (0, self.files["underspecb.json"] + b"\n", b""))
        self.assertEqual(run("check", "M_UnderSpecB_Array", "-", stdin=b"[]"), (0, b"", b""))
        code, _, err = run("check", "M_UnderSpecB", path)
        self.assertEqual((code, err), (1, f"msgtool: {path}: M_UnderSpecB: expected an object, found an array (byte 0)\n".encode()))

    def test_check_succeeds_silently(self):
        for document in (self.files["eqstd.json"], SHAPES, b"{}", b" {} \n", b"{\"mOptStd\":null}"):
            with self.subTest(document=document[:40]):
                self.assertEqual(run("check", "M_EqStd", stdin=document), (0, b"", b""))

    def test_a_bad_document_fails_with_the_reason_and_nothing_on_standard_output(self):
        cases = [
            (b"", "M_EqStd: the document is empty (byte 0)"),
            (b"{\"mOptStd\":{\"dStrikes\":1}}", 'M_EqStd: unknown key "dStrikes" in M_OptStd at mOptStd (byte 12)'),
            (b"{\"maUnderData\":[{\"daCorrCoeff\":[1,\"x\"]}]}",
             "M_EqStd: expected a number, or \"NaN\", \"Infinity\" or \"-Infinity\", found a string at maUnderData[0].daCorrCoeff[1] (byte 34)"),
            (b"{} {}", "M_EqStd: text after the document (byte 3)"),
            (b"{\"mOptStd\":{\"sOptRight\":\"\xff\"}}", "M_EqStd: the text is not valid UTF-8 at mOptStd.sOptRight (byte 24)"),
        ]
        for document, text in cases:
            for command in ("check", "dump", "json"):
                with self.subTest(document=document, command=command):
                    self.assertEqual(run(command, "M_EqStd", stdin=document),
                                     (1, b"", f"msgtool: standard input: {text}\n".encode()))
        path = self.path("bad.json")
        with open(path, "wb") as f:
            f.write(b"{\"mOptStd\":[]}")
        self.assertEqual(run("check", "M_EqStd", path),
                         (1, b"", f"msgtool: {path}: M_EqStd: expected an object, found an array at mOptStd (byte 11)\n".encode()))

    def test_a_file_that_cannot_be_read_fails(self):
        missing = self.path("missing.json")
        self.assertEqual(run("dump", "M_EqStd", missing),
                         (1, b"", f"msgtool: cannot open {missing}: No such file or directory\n".encode()))
        self.assertEqual(run("check", "M_EqStd", self.directory.name),
                         (1, b"", f"msgtool: cannot read {self.directory.name}: Is a directory\n".encode()))


class Diff(unittest.TestCase):
    """diff CLASS A B: a line per field where the documents differ, the path
    and then the value in A and in B; exits 0 when they are equal, 1 when
    they differ, 2 for trouble and wrong arguments, as diff and cmp do."""

    A = b'{"mOptStd":{"sOptRight":"C","dStrike":100},"maUnderSpecB":[{},{"dBasePrice":101.5}],' \
        b'"maUnderData":[{"daCorrCoeff":[1,0.3]}]}'
    # Every way the two can differ: a value against none, two values, an
    # element that one list lacks, with a value or with none, a text.
    B = b'{"mOptStd":{"dStrike":99.5},"maUnderSpecB":[{}],"maUnderData":[{"daCorrCoeff":[1,0.25,2]},{}],' \
        b'"mInstInfo":{"sBuySell":"a\\"b"}}'
    A_AGAINST_B = [
        'mOptStd.sOptRight: "C" (unset)',
        "mOptStd.dStrike: 100 99.5",
        "maUnderSpecB[1].dBasePrice: 101.5 (absent)",
        "maUnderData[0].daCorrCoeff[1]: 0.3 0.25",
        "maUnderData[0].daCorrCoeff[2]: (absent) 2",
        "maUnderData[1]: (absent) {}",
        'mInstInfo.sBuySell: (unset) "a\\"b"',
    ]

    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()
        cls.a, cls.b = (os.path.join(cls.directory.name, name) for name in ("a.json", "b.json"))
        for path, document in ((cls.a, cls.A), (cls.b, cls.B)):
            with open(path, "wb") as f:
                f.write(document)

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def test_equal_documents_exit_0_with_nothing_printed(self):
        # The same fields, however the documents are spelt.
        spaced = b' { "maUnderSpecB" : [ {}, {"dBasePrice": 1.015e2} ], "mOptStd": {"dStrike": 100.0, ' \
                 b'"sOptRight": "C"}, "maUnderData": [{"daCorrCoeff": [1.0, 0.3]}], "mInstInfo": {} }'
        self.assertEqual(run("diff", "M_EqStd", self.a, self.a), (0, b"", b""))
        self.assertEqual(run("diff", "M_EqStd", self.a, "-", stdin=spaced), (0, b"", b""))
        self.assertEqual(run("diff", "3540", "-", self.a, stdin=spaced), (0, b"", b""))

    def test_each_difference_a_line_and_exit_1(self):
        a_against_b = "".join(line + "\n" for line in self.A_AGAINST_B).encode()
        self.assertEqual(run("diff", "M_EqStd", self.a, self.b), (1, a_against_b, b""))
        self.assertEqual(run("diff", "M_EqStd", "-", self.b, stdin=self.A), (1, a_against_b, b""))
        # The other way round, each line's values change places.
        swapped = [re.fullmatch(r"(\S+): (\S+) (\S+)", line).groups() for line in self.A_AGAINST_B]
        b_against_a = "".join(f"{path}: {b} {a}\n" for path, a, b in swapped).encode()
        self.assertEqual(run("diff", "M_EqStd", self.b, self.a), (1, b_against_a, b""))

    def test_trouble_exits_2_with_the_reason(self):
        missing = os.path.join(self.directory.name, "missing.json")
        cases = [
            (["M_Nope", self.a, self.b], b"", "unknown class M_Nope"),
            (["M_EqStd", self.a, missing], b"", f"cannot open {missing}: No such file or directory"),
            (["M_EqStd", missing, self.a], b"", f"cannot open {missing}: No such file or directory"),
            (["M_EqStd", self.a, "-"], b"{} {}", "standard input: M_EqStd: text after the document (byte 3)"),
            (["M_EqStd", "-", self.b], b'{"dStrike":1}', 'standard input: M_EqStd: unknown key "dStrike" in M_EqStd (byte 1)'),
            (["M_EqStd_Array", self.a, self.b], b"", "diff compares documents of a message class, not of an array class"),
        ]
        for args, stdin, problem in cases:
            with self.subTest(args=args):
                self.assertEqual(run("diff", *args, stdin=stdin), (2, b"", f"msgtool: {problem}\n".encode()))

    def test_output_that_cannot_be_written_is_trouble(self):
        # Not 1, which would say that the documents differ.
        with open("/dev/full", "wb") as full:
            done = subprocess.run([MSGTOOL, "diff", "M_EqStd", self.a, self.b], stdout=full, stderr=subprocess.PIPE)
        self.assertEqual((done.returncode, done.stderr), (2, b"msgtool: cannot write the output: No space left on device\n"))
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            done = subprocess.run([MSGTOOL, "diff", "M_EqStd", self.a, self.b], stdout=write_end, stderr=subprocess.PIPE)
        finally:
            os.close(write_end)
        self.assertEqual((done.returncode, done.stderr), (2, b"msgtool: cannot write the output: Broken pipe\n"))


class Output(unittest.TestCase):
    """Output that cannot be written whole is a failure, whatever the
    command: exit 1 with the reason on standard error."""

    # Each command that writes, with a document to read where it reads one.
    COMMANDS = [["--help"], ["--version"], ["classes"], ["describe", "M_EqStd"], ["dump", "M_EqStd"],
                ["json", "M_EqStd"], ["json", "M_EqStd", "--pretty"]]

    def run_into(self, stdout, args):
        done = subprocess.run([MSGTOOL, *args], input=b'{"mOptStd":{"dStrike":1}}', stdout=stdout,
                              stderr=subprocess.PIPE, timeout=60)
        return done.returncode, done.stderr

    def test_a_full_disk(self):
        for args in self.COMMANDS:
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                self.assertEqual(self.run_into(full, args),
                                 (1, b"msgtool: cannot write the output: No space left on device\n"))

    def test_a_pipe_closed_by_its_reader(self):
        # No signal ends the program: it says why it failed.
        for args in self.COMMANDS:
            with self.subTest(args=args):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    self.assertEqual(self.run_into(write_end, args), (1, b"msgtool: cannot write the output: Broken pipe\n"))
                finally:
                    os.close(write_end)


if __name__ == "__main__":
    unittest.main()
