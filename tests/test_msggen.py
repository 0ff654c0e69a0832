"""The generator refuses each kind of bad dictionary with the file, the line
and a clear message, and writes its outputs only when their text changes."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

# What an error adds when no majority of lines decides between them.
TIE = "; no majority of its lines decides which is right"
GENERATOR = os.path.abspath(os.environ.get("MSGGEN")
                            or os.path.join(os.path.dirname(__file__), "..", "tools", "msggen.py"))

BASE = """\
    family base 2
    message 10 M_Base
        iCode       integer     6
        sText       string      7
    message 11 M_Point
        dRate       double      396
        maBase      messages    450     M_Base
    """


class Generator(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        return path

    def run_generator(self, *args):
        return subprocess.run([sys.executable, GENERATOR, *args], capture_output=True, text=True)

    def family(self, text, others=(), test=False):
        """Generates the family `text` (file upper.msgdef) over the checked
        families `others`."""
        path = self.write("upper.msgdef", text)
        args = ["family", "--out", os.path.join(self.dir.name, "out"), "--family", path]
        if test:
            args.append("--test")
        if others:
            args += ["--dictionary", *others]
        return path, self.run_generator(*args)

    def assertRefused(self, text, line, message, others=(), test=False):
        path, result = self.family(text, others, test)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, f"{path}:{line}: error: {message}\n")

    def test_accepts_a_good_dictionary(self):
        base = self.write("base.msgdef", BASE)
        path, result = self.family("""\
            family upper 3
            message 20 M_Upper
                mBase       message     450     M_Base
                maPoint     messages    460     M_Point
            """, [base])
        self.assertEqual(result.returncode, 0, result.stderr)
        header = os.path.join(self.dir.name, "out", "upper", "M_Upper.h")
        with open(header, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('#include "base/M_Base.h"', text)
        self.assertIn("M_Point_Array maPoint;", text)

    def test_outputs_are_rewritten_only_when_changed(self):
        base = self.write("base.msgdef", BASE)
        out = os.path.join(self.dir.name, "out")
        self.run_generator("family", "--out", out, "--family", base)
        header = os.path.join(out, "base", "M_Base.h")
        os.utime(header, (1, 1))
        self.run_generator("family", "--out", out, "--family", base)
        self.assertEqual(os.stat(header).st_mtime, 1)

    def test_dictionary_lists_labels_and_classes(self):
        base = self.write("base.msgdef", BASE)
        out = os.path.join(self.dir.name, "out")
        stamp = os.path.join(self.dir.name, "dictionary.stamp")
        result = self.run_generator("dictionary", "--out", out, "--stamp", stamp, base)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(stamp))
        with open(os.path.join(out, "msg_dictionary.cpp"), encoding="utf-8") as f:
            text = f.read()
        self.assertLess(text.index('{"dRate", 396}'), text.index('{"iCode", 6}'))
        self.assertIn("static CMsgDic dictionary(kLabels, 4);", text)
        self.assertIn('{"base", kClassesOf_base, 2},', text)
        with open(os.path.join(out, "base", "base_classes.cpp"), encoding="utf-8") as f:
            self.assertIn("    &M_Point::ClassInfo,\n", f.read())

    def test_check_writes_its_stamp_only_for_a_good_dictionary(self):
        base = self.write("base.msgdef", BASE)
        stamp = os.path.join(self.dir.name, "checked.stamp")
        result = self.run_generator("check", "--stamp", stamp, base)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertTrue(os.path.exists(stamp))
        os.remove(stamp)
        upper = self.write("upper.msgdef", "family upper 3\nmessage 10 M_A\n")
        result = self.run_generator("check", "--stamp", stamp, base, upper)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, f"{upper}:2: error: message number 10 is already used by M_Base at {base}:2\n")
        self.assertFalse(os.path.exists(stamp))

    def test_outputs_lists_what_is_written(self):
        base = self.write("base.msgdef", BASE)
        out = os.path.join(self.dir.name, "out")
        self.run_generator("dictionary", "--out", out, base)
        written = sorted(os.path.relpath(os.path.join(d, f), out).replace(os.sep, "/")
                         for d, _, files in os.walk(out) for f in files
                         if f not in ("msg_dictionary.cpp", "msg_catalog.cpp"))
        result = self.run_generator("outputs", base)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(sorted(result.stdout.split()), written)
        # Families come in subsystem order, whatever the order of the files.
        upper = self.write("upper.msgdef", "family upper 1\nmessage 20 M_Upper\n")
        result = self.run_generator("outputs", base, upper)
        self.assertEqual(result.stdout.split()[:3], ["upper/M_Upper.h", "upper/upper.h", "upper/upper_classes.cpp"])

    def test_outputs_of_a_file_being_edited(self):
        # A bad line is passed over; a file that names no family lists nothing.
        bad = self.write("bad.msgdef", """\
            family bad 3
            message 20 M_A
                iCount      integer
            message x M_B
            message 22 M_C
            """)
        headless = self.write("headless.msgdef", "message 20 M_D\n")
        result = self.run_generator("outputs", bad, headless)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout.split(), ["bad/M_A.h", "bad/M_C.h", "bad/bad.h", "bad/bad_classes.cpp"])

    def test_each_error_of_the_dictionary_is_printed_once(self):
        base = self.write("base.msgdef", BASE)
        upper = self.write("upper.msgdef", """\
            family upper 3
            message 10 M_A
            message 20 M_B
                sText       string      8
            """)
        top = self.write("top.msgdef", """\
            family top 4
            message 30 M_C
                mA          message     9       M_A
            """)
        result = self.run_generator("dictionary", "--out", os.path.join(self.dir.name, "out"), top, upper, base)
        self.assertEqual(result.returncode, 1)
        # One line against one: no majority, both are reported.
        self.assertEqual(result.stderr,
                         f"{base}:4: error: label 'sText' has tag 7 here but 'sText' has tag 8 at {upper}:4{TIE}\n"
                         f"{upper}:2: error: message number 10 is already used by M_Base at {base}:2\n"
                         f"{upper}:4: error: label 'sText' has tag 8 here but 'sText' has tag 7 at {base}:4{TIE}\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "out")))

    def test_duplicate_message_number(self):
        self.assertRefused("""\
            family upper 2
            message 10 M_A
            message 10 M_B
            """, 3, "message number 10 is already used by M_A at {}:2".format(
                os.path.join(self.dir.name, "upper.msgdef")))

    def test_duplicate_class_name(self):
        base = self.write("base.msgdef", BASE)
        self.assertRefused("""\
            family upper 3
            message 20 M_Base
            """, 2, f"class M_Base is already defined at {base}:2", [base])

    def test_number_out_of_range(self):
        # A test-only family has a range of its own, apart from the product's.
        cases = [(0, False, "1..9999"), (10000, False, "1..9999"), (-3, False, "1..9999"),
                 (10001, False, "1..9999"), (9999, True, "10001..19999"), (20000, True, "10001..19999")]
        for number, test, allowed in cases:
            with self.subTest(number=number, test=test):
                self.assertRefused(f"""\
                    family upper 3
                    message {number} M_A
                    """, 2, f"message number {number} is outside {allowed}", test=test)
        for number, test in ((9999, False), (10001, True), (19999, True)):
            with self.subTest(number=number, test=test):
                path, result = self.family(f"family upper 3\nmessage {number} M_A\n", test=test)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_label_prefix_must_match_kind(self):
        cases = [
            ("dRate integer 5", "label 'dRate' has the prefix of kind double but is declared integer (prefix 'i')"),
            ("maItems message 5 M_A", "label 'maItems' has the prefix of kind messages but is declared message "
                                      "(prefix 'm')"),
            ("xRate double 5", "label 'xRate' has no kind's prefix but is declared double (prefix 'd')"),
        ]
        for row, message in cases:
            with self.subTest(row=row):
                self.assertRefused(f"""\
                    family upper 3
                    message 1 M_A
                    message 2 M_B
                        {row}
                    """, 4, message)

    def test_digit_after_the_prefix(self):
        # The prefix ends at the first capital or digit: "d1YRate" is a double.
        path, result = self.family("""\
            family upper 3
            message 20 M_A
                d1YRate     double      5
            """)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_label_with_two_tags(self):
        base = self.write("base.msgdef", BASE)
        self.assertRefused("""\
            family upper 3
            message 20 M_Upper
                iCode       integer     8
            """, 3, f"label 'iCode' has tag 8 here but 'iCode' has tag 6 at {base}:3", [base])

    def test_list_form_shares_the_tag_of_the_single_form(self):
        base = self.write("base.msgdef", BASE)
        self.assertRefused("""\
            family upper 3
            message 20 M_Upper
                mBase       message     52      M_Base
            """, 3, f"label 'mBase' has tag 52 here but 'maBase' has tag 450 at {base}:7", [base])

    def test_the_line_that_disagrees_is_blamed(self):
        # The odd line comes first; the tag that most lines give a label is
        # its tag, and a tag belongs to the label that most lines give it.
        # The third case's odd line takes dYield's tag: only dRate is wrong.
        cases = [
            (("dRate double 5", "dRate double 7", "dRate double 7"),
             "label 'dRate' has tag 5 here but 'dRate' has tag 7 at {}:5"),
            (("dOdd double 7", "dRate double 7", "dRate double 7"),
             "tag 7 of 'dOdd' is already the tag of 'dRate' at {}:5"),
            (("dRate double 8", "dYield double 8", "dRate double 7", "dRate double 7"),
             "label 'dRate' has tag 8 here but 'dRate' has tag 7 at {}:7"),
        ]
        for rows, message in cases:
            with self.subTest(rows=rows):
                text = "family upper 3\n" + "".join(
                    f"message {20 + i} M_{i}\n    {row}\n" for i, row in enumerate(rows))
                self.assertRefused(text, 3, message.format(os.path.join(self.dir.name, "upper.msgdef")))

    def test_checked_families_outvote_the_one_being_generated(self):
        # Two rows against one, but the checked family's tag stands.
        base = self.write("base.msgdef", BASE)
        path, result = self.family("""\
            family upper 3
            message 20 M_A
                iCode       integer     8
            message 21 M_B
                iCode       integer     8
            """, [base])
        self.assertEqual(result.stderr, "".join(
            f"{path}:{line}: error: label 'iCode' has tag 8 here but 'iCode' has tag 6 at {base}:3\n"
            for line in (3, 5)))

    def test_tag_of_another_label(self):
        base = self.write("base.msgdef", BASE)
        self.assertRefused("""\
            family upper 3
            message 20 M_Upper
                dMaintRate  double      396
            """, 3, f"tag 396 of 'dMaintRate' is already the tag of 'dRate' at {base}:6", [base])
        # The single and list forms of one item share their tag.
        path, result = self.family("""\
            family upper 3
            message 20 M_Upper
                mBase       message     450     M_Base
            """, [base])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_fields_out_of_tag_order(self):
        rows = """
                sText       string      7
                iCode       integer     6
            """
        upper = os.path.join(self.dir.name, "upper.msgdef")
        self.assertRefused("family upper 3\nmessage 20 M_A" + rows, 4,
                           f"field 'iCode' (tag 6) does not follow 'sText' (tag 7) at {upper}:3 in ascending tag "
                           "order; add 'fields-in-given-order' to the message line if this order is intended")
        path, result = self.family("family upper 3\nmessage 20 M_A fields-in-given-order" + rows)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_list_form_after_its_single_form_is_out_of_order(self):
        # mBase and maBase share tag 450, so the second does not ascend.
        base = self.write("base.msgdef", BASE)
        upper = os.path.join(self.dir.name, "upper.msgdef")
        self.assertRefused("""\
            family upper 3
            message 20 M_Upper
                mBase       message     450     M_Base
                maBase      messages    450     M_Base
            """, 4, f"field 'maBase' (tag 450) does not follow 'mBase' (tag 450) at {upper}:3 in ascending tag "
                    "order; add 'fields-in-given-order' to the message line if this order is intended", [base])

    def test_two_families_with_one_subsystem(self):
        base = self.write("base.msgdef", BASE)
        self.assertRefused("""\
            family upper 2
            message 20 M_Upper
            """, 1, f"subsystem 2 is also the family 'base' of {base}", [base])

    def test_member_class_missing(self):
        self.assertRefused("""\
            family upper 3
            message 20 M_A
                mNone       message     5       M_None
            """, 3, "member class M_None of 'mNone' does not exist")

    def test_member_class_defined_later_in_the_file(self):
        self.assertRefused("""\
            family upper 3
            message 20 M_A
                mB          message     5       M_B
            message 21 M_B
            """, 3, "member class M_B of 'mB' is defined later in this file (line 4); define it first")

    def test_member_class_in_a_later_family(self):
        later = self.write("later.msgdef", """\
            family later 9
            message 90 M_Late
            """)
        message = "member class M_Late of 'mLate' belongs to family 'later' (subsystem 9), which comes after this one"
        text = """\
            family upper 3
            message 20 M_A
                mLate       message     5       M_Late
            """
        self.assertRefused(text, 3, message, [later])
        upper = self.write("upper.msgdef", text)
        result = self.run_generator("dictionary", "--out", os.path.join(self.dir.name, "out"), upper, later)
        self.assertEqual(result.stderr, f"{upper}:3: error: {message}\n")

    def test_no_majority_reports_both_lines(self):
        # One line against one (or two against two): nothing says which is
        # right, so each line is reported, naming one that disagrees with it.
        # A label without a majority claims no tag: dOther's 7 stands alone.
        cases = [
            (("dRate double 5", "dRate double 7"),
             {3: "label 'dRate' has tag 5 here but 'dRate' has tag 7 at {}:5" + TIE,
              5: "label 'dRate' has tag 7 here but 'dRate' has tag 5 at {}:3" + TIE}),
            (("mBase message 5 M_0", "maBase messages 7 M_0"),
             {3: "label 'mBase' has tag 5 here but 'maBase' has tag 7 at {}:5" + TIE,
              5: "label 'maBase' has tag 7 here but 'mBase' has tag 5 at {}:3" + TIE}),
            (("dRate double 7", "dRate double 7", "dRate double 5", "dRate double 5", "dOther double 7"),
             {3: "label 'dRate' has tag 7 here but 'dRate' has tag 5 at {}:7" + TIE,
              5: "label 'dRate' has tag 7 here but 'dRate' has tag 5 at {}:7" + TIE,
              7: "label 'dRate' has tag 5 here but 'dRate' has tag 7 at {}:3" + TIE,
              9: "label 'dRate' has tag 5 here but 'dRate' has tag 7 at {}:3" + TIE}),
            (("dRate double 7", "dYield double 7"),
             {3: "tag 7 of 'dRate' is also the tag of 'dYield' at {}:5" + TIE,
              5: "tag 7 of 'dYield' is also the tag of 'dRate' at {}:3" + TIE}),
        ]
        for rows, errors in cases:
            with self.subTest(rows=rows):
                text = "family upper 3\n" + "".join(
                    f"message {20 + i} M_{i}\n    {row}\n" for i, row in enumerate(rows))
                path, result = self.family(text)
                self.assertEqual(result.stderr, "".join(
                    f"{path}:{line}: error: {error.format(path)}\n" for line, error in sorted(errors.items())))

    def test_tags_lists_every_tag_with_its_labels(self):
        base = self.write("base.msgdef", BASE)
        upper = self.write("upper.msgdef", """\
            family upper 3
            message 20 M_Upper
                iLow        integer     3
                mBase       message     450     M_Base
                dRate       double      396
            """)
        result = self.run_generator("tags", upper, base)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout,
                         f"    3  iLow          {upper}:3\n"
                         f"    6  iCode         {base}:3\n"
                         f"    7  sText         {base}:4\n"
                         f"  396  dRate         {base}:6\n"
                         f"  450  mBase maBase  {base}:7\n")

    def test_free_tags(self):
        base = self.write("base.msgdef", BASE)
        cases = [([], ["451", "452", "453", "454", "455"]),
                 (["--near", "7", "--count", "4"], ["4", "5", "8", "9"]),
                 (["--near", "395", "--count", "3"], ["393", "394", "395"]),
                 (["--near", "1", "--count", "3"], ["1", "2", "3"])]
        for options, tags in cases:
            with self.subTest(options=options):
                result = self.run_generator("free-tags", *options, base)
                self.assertEqual((result.returncode, result.stderr, result.stdout.split()), (0, "", tags))

    def test_free_numbers(self):
        # Message numbers of 1..9999 only: a test-only family's lie apart.
        base = self.write("base.msgdef", BASE)
        tests = self.write("tests.msgdef", "family tests 90\nmessage 10001 M_Test\n")
        cases = [([], ["12", "13", "14", "15", "16"]),
                 (["--near", "10", "--count", "3"], ["8", "9", "12"]),
                 (["--near", "1", "--count", "3"], ["1", "2", "3"]),
                 (["--near", "9999", "--count", "2"], ["9998", "9999"]),
                 (["--near", "20000", "--count", "2"], ["9998", "9999"])]
        for options, numbers in cases:
            with self.subTest(options=options):
                result = self.run_generator("free-numbers", *options, base, tests)
                self.assertEqual((result.returncode, result.stderr, result.stdout.split()), (0, "", numbers))

    def test_every_error_of_every_file_in_one_run(self):
        # Bad lines are left out, a bad message line with its field lines,
        # and the whole dictionary is checked over the rest: a class whose
        # line is reported is not missing as well. The errors come by file,
        # in subsystem order (a file without a family last), and by line.
        base = self.write("base.msgdef", """\
            family base 2
            message 10 M_Base
                iCode       integer     6
                iBad        number      7
            message x M_Broken
                iOther      integer     8
            message 11 M_Point
                dRate       double      396
                xRate       double      397
            """)
        upper = self.write("upper.msgdef", """\
            family upper 3
            message 20 M_A
                mBroken     message     9       M_Broken
                mNone       message     10      M_None
            message 10 M_Dup
                sX          string
            """)
        headless = self.write("headless.msgdef", """\
            message 30 M_C
            message 31 M_D
                iZ          integer     5       M_Q
            """)
        expected = "".join(f"{path}:{line}: error: {text}\n" for path, line, text in [
            (base, 4, "unknown kind 'number' (one of: integer, double, string, date, boolean, integers, doubles, "
                      "message, messages)"),
            (base, 5, "expected 'message <number> <class name> [fields-in-given-order | same-fields-as "
                      "<class name> [plus]]'"),
            (base, 9, "label 'xRate' has no kind's prefix but is declared double (prefix 'd')"),
            (upper, 4, "member class M_None of 'mNone' does not exist"),
            (upper, 5, f"message number 10 is already used by M_Base at {base}:2"),
            (upper, 6, "expected '<label> <kind> <tag> [<member class>]'"),
            (headless, 1, "the file must begin with 'family <name> <subsystem number>'"),
            (headless, 3, "field 'iZ' of kind integer takes no member class"),
        ])
        for command in (["check"], ["dictionary", "--out", os.path.join(self.dir.name, "out")]):
            with self.subTest(command=command[0]):
                result = self.run_generator(*command, headless, upper, base)
                self.assertEqual((result.returncode, result.stderr), (1, expected))
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "out")))

    def test_a_twin_that_lists_rows_is_reported_once(self):
        path, result = self.family("""\
            family upper 3
            message 20 M_A
                dRate       double      396
            message 21 M_B same-fields-as M_A
                sName       string      400
                iCount      integer     401
            """)
        self.assertEqual(result.stderr, f"{path}:5: error: M_B has the fields of M_A and lists none of its own; "
                                        "end its message line with 'plus' to add fields to them\n")

    def test_twins_take_the_fields_of_their_source(self):
        # The twin's header and table are the source's under its own name; a
        # twin with "plus" has its added rows put in by tag.
        base = self.write("base.msgdef", BASE + """\
            message 12 M_PointB same-fields-as M_Point
            message 13 M_Wide same-fields-as M_Point plus
                iCount      integer     5
                sName       string      400
                daRates     doubles     500
            """)
        upper = self.write("upper.msgdef", """\
            family upper 3
            message 20 M_PointC same-fields-as M_Point
            """)
        out = os.path.join(self.dir.name, "out")
        result = self.run_generator("dictionary", "--out", out, base, upper)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

        def read(name):
            with open(os.path.join(out, name), encoding="utf-8") as f:
                return f.read()

        def table(text, name):
            start = text.index(f"static const MsgField kFields_{name}[]")
            return text[start:text.index("constinit", start)]

        source = read("base/base_classes.cpp")
        for twin, family in (("M_PointB", "base"), ("M_PointC", "upper")):
            with self.subTest(twin=twin):
                # All but the first line, which names the message's number.
                self.assertEqual(read(f"{family}/{twin}.h").replace(twin, "M_Point").split("\n")[1:],
                                 read("base/M_Point.h").split("\n")[1:])
                self.assertEqual(table(read(f"{family}/{family}_classes.cpp"), twin).replace(twin, "M_Point"),
                                 table(source, "M_Point"))
        self.assertIn("    MSGLIB_FIELD(M_Wide, iCount, Int, 5),\n"
                      "    MSGLIB_FIELD(M_Wide, dRate, Dbl, 396),\n"
                      "    MSGLIB_FIELD(M_Wide, sName, Str, 400),\n"
                      "    MSGLIB_FIELD(M_Wide, maBase, MsgArray, 450),\n"
                      "    MSGLIB_FIELD(M_Wide, daRates, DblArray, 500),\n", source)
        result = self.run_generator("outputs", base, upper)
        self.assertIn("base/M_PointB.h", result.stdout.split())
        self.assertIn("upper/M_PointC.h", result.stdout.split())

    def test_twin_errors(self):
        upper = os.path.join(self.dir.name, "upper.msgdef")
        cases = [
            ("message 21 M_B same-fields-as M_A\n    sName string 400\n", 5,
             "M_B has the fields of M_A and lists none of its own; end its message line with 'plus' to add fields "
             "to them"),
            ("message 21 M_B same-fields-as M_A plus\n", 4, "M_B adds no field to those of M_A; drop 'plus'"),
            ("message 21 M_B same-fields-as M_None\n", 4, "M_B has the fields of M_None, which does not exist"),
            ("message 21 M_B same-fields-as M_C\nmessage 22 M_C\n", 4,
             "M_B has the fields of M_C, which is defined later in this file (line 5); define it first"),
            ("message 21 M_B same-fields-as M_Late\n", 4,
             "M_B has the fields of M_Late, which belongs to family 'later' (subsystem 9), which comes after this "
             "one"),
            ("message 21 M_B same-fields-as M_A\nmessage 22 M_C same-fields-as M_B\n", 5,
             "M_C has the fields of M_B, which has those of M_A: name M_A"),
            ("message 21 M_B same-fields-as M_B\n", 4,
             "M_B has the fields of M_B: a message cannot take its own fields"),
            # The added rows meet the source's as if written among them.
            ("message 21 M_B same-fields-as M_A plus\n    dRate double 396\n", 5,
             "label 'dRate' appears twice in M_B"),
            ("message 21 M_B same-fields-as M_A plus\n    sName string 400\n    iCount integer 5\n", 6,
             f"field 'iCount' (tag 5) does not follow 'sName' (tag 400) at {upper}:5 in ascending tag order; add "
             "'fields-in-given-order' to the message line if this order is intended"),
        ]
        later = self.write("later.msgdef", "family later 9\nmessage 90 M_Late\n")
        for rows, line, message in cases:
            with self.subTest(rows=rows):
                self.assertRefused("family upper 3\nmessage 20 M_A\n    dRate double 396\n" + rows, line,
                                   message, [later])

    def test_rows_a_twin_copies_are_checked_once_and_do_not_vote(self):
        # The source's bad row is reported once, at its line; the twin's copy
        # of iCode is no second line against the one that gives tag 8.
        base = self.write("base.msgdef", """\
            family base 2
            message 10 M_Base
                iCode       integer     6
                xRate       double      7
            message 11 M_Twin same-fields-as M_Base
            """)
        upper = self.write("upper.msgdef", """\
            family upper 3
            message 20 M_Upper
                iCode       integer     8
            """)
        result = self.run_generator("check", base, upper)
        self.assertEqual(result.stderr,
                         f"{base}:3: error: label 'iCode' has tag 6 here but 'iCode' has tag 8 at {upper}:3{TIE}\n"
                         f"{base}:4: error: label 'xRate' has no kind's prefix but is declared double (prefix 'd')\n"
                         f"{upper}:3: error: label 'iCode' has tag 8 here but 'iCode' has tag 6 at {base}:3{TIE}\n")

    def test_syntax_errors(self):
        cases = [
            ("message 1 M_A\n", 1, "the file must begin with 'family <name> <subsystem number>'"),
            ("family upper 3\nmessage 1 M_A\n    iX number 5\n", 3,
             "unknown kind 'number' (one of: integer, double, string, date, boolean, integers, doubles, "
             "message, messages)"),
            ("family upper 3\nmessage 1 M_A\n    mX message 5\n", 3, "field 'mX' of kind message must name its "
                                                                   "member class"),
            ("family upper 3\nmessage 1 M_A\n    iX integer 5 M_B\n", 3, "field 'iX' of kind integer takes no "
                                                                        "member class"),
            ("family upper 3\nmessage 1 M_A\n    iX integer 5\n    iX integer 5\n", 4,
             "label 'iX' appears twice in M_A"),
            ("family upper 3\nmessage 1 M_A\n    iX integer 0\n", 3, "tag 0 of 'iX' must be positive"),
            *((text, 2, "expected 'message <number> <class name> [fields-in-given-order | same-fields-as "
                        "<class name> [plus]]'")
              for text in ("family upper 3\nmessage one M_A\n", "family upper 3\nmessage 1 M_A given-order\n",
                           "family upper 3\nmessage 1 M_A same-fields-as\n",
                           "family upper 3\nmessage 1 M_A same-fields-as M_B more\n",
                           "family upper 3\nmessage 1 M_A same-fields-as M_B plus more\n")),
            ("family upper 3\nmessage 1 Bad\n", 2, "class name 'Bad' must be M_ followed by the type's name"),
            ("family upper 3\n    iX integer 5\n", 2, "field line before the first message"),
            ("family other 3\n", 1, "family 'other' must live in a file named other.msgdef"),
        ]
        for text, line, message in cases:
            with self.subTest(message=message):
                self.assertRefused(text, line, message)

    def test_a_dictionary_with_nothing_in_use(self):
        # A family without messages: no tag and no number in use, no class.
        empty = self.write("empty.msgdef", "family empty 1\n")
        base = self.write("stub_base.pyi", "# head\n# msggen.py: the message classes and new()'s overloads by "
                                           "class name\n# tail\n")
        cases = [(["check"], ""), (["tags"], "\n"), (["free-tags", "--count", "2"], "1\n2\n"),
                 (["free-numbers", "--count", "2"], "1\n2\n"),
                 (["outputs"], "empty/empty.h\nempty/empty_classes.cpp\n"),
                 (["dictionary", "--out", "out"], ""), (["python-stub", "--base", base, "--out", "stub.pyi"], "")]
        for command, out in cases:
            with self.subTest(command=command[0]):
                # Outputs named relative to the working folder, as a bare name too.
                result = subprocess.run([sys.executable, GENERATOR, *command, empty], capture_output=True, text=True,
                                        cwd=self.dir.name)
                self.assertEqual((result.returncode, result.stderr, result.stdout), (0, "", out))
        with open(os.path.join(self.dir.name, "stub.pyi"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "# head\n\n# tail\n")
        with open(os.path.join(self.dir.name, "out", "msg_catalog.cpp"), encoding="utf-8") as f:
            self.assertIn("const int kMsgCatalogRowCount = 0;", f.read())

    def test_the_stub_needs_its_marker_line(self):
        base = self.write("base.msgdef", BASE)
        stub_base = self.write("stub_base.pyi", "# head\n")
        out = os.path.join(self.dir.name, "stub.pyi")
        result = self.run_generator("python-stub", "--base", stub_base, "--out", out, base)
        self.assertEqual((result.returncode, result.stderr),
                         (1, f"msggen: {stub_base} has no line \"# msggen.py: the message classes and new()'s "
                             "overloads by class name\"\n"))
        self.assertFalse(os.path.exists(out))

    def test_errors_come_by_line_as_numbers(self):
        # Lines 9 and 10: by their text, 10 would come first.
        path, result = self.family("family upper 3\nmessage 20 M_A\n" +
                                   "".join(f"    i{c} integer {n}\n" for n, c in enumerate("ABCDEF", 1)) +
                                   "    xG integer 7\n    yH integer 8\n")
        self.assertEqual(result.stderr,
                         f"{path}:9: error: label 'xG' has no kind's prefix but is declared integer (prefix 'i')\n"
                         f"{path}:10: error: label 'yH' has no kind's prefix but is declared integer (prefix 'i')\n")

    def test_a_file_named_twice_is_read_once(self):
        base = self.write("base.msgdef", BASE)
        twice = [base, os.path.join(self.dir.name, ".", "base.msgdef")]
        # The three roads by which files are read: the whole dictionary, the
        # listing of outputs, one family over the others.
        for command in (["tags"], ["outputs"],
                        ["family", "--out", os.path.join(self.dir.name, "out"), "--family", base, "--dictionary"]):
            with self.subTest(command=command[0]):
                once = self.run_generator(*command, base)
                again = self.run_generator(*command, *twice)
                self.assertEqual((once.returncode, once.stderr), (0, ""))
                self.assertEqual((again.returncode, again.stderr, again.stdout), (0, "", once.stdout))


if __name__ == "__main__":
    unittest.main()
