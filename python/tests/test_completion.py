"""Completion in an editor: jedi, as editors run it (jedi.Script on a file,
with the package on its path and no live objects), completes fields from
the module's type stubs alone: a sub-message's fields, those of an element
reached by index or by iteration, a value's own attributes, and a list's
methods. None of them offers a Field's attributes (label, kind, ...), which
only the class's own field (msglib.M_OptStd.dStrike) has."""
import os

import jedi
import msglib
import pytest

# jedi reads the stubs, not the module: under the sanitizer, whose runtime is
# preloaded into the interpreter, it would only be slower.
pytestmark = pytest.mark.skipif(bool(os.environ.get("MSGLIB_TEST_SANITIZED")),
                                reason="jedi runs none of the module's code")

PACKAGE_PATH = os.path.dirname(os.path.dirname(msglib.__file__))
FIELD_ATTRIBUTES = {"label", "tag", "kind", "member"}

# (code, names the completion must offer)
CASES = [
    ("import msglib\nmsglib.M_EqStd().mOptStd.", {"dStrike", "sOptRight", "to_json"}),
    ("import msglib\nr = msglib.M_EqStd()\nr.maUnderData[0].mVolData.", {"maVolSurface", "dump"}),
    ("import msglib\nr = msglib.M_EqStd()\nfor u in r.maUnderSpecB: u.", {"dBasePrice", "sCcy"}),
    ("import msglib\nmsglib.M_OptStd().dStrike.", {"is_integer", "hex"}),
    ("import msglib\nmsglib.M_McParam().iNoSim.", {"bit_length", "to_bytes"}),
    ("import msglib\nr = msglib.M_EqStd()\nr.maUnderData[0].daCorrCoeff.", {"append", "extend", "insert"}),
    ("import msglib\nmsglib.M_EqStd.from_json('{}').", {"mOptStd", "maUnderSpecB", "to_json"}),
    ("import msglib\nmsglib.M_EqStd.from_dict({}).", {"mOptStd", "maUnderSpecB", "to_json"}),
    ("import msglib\nmsglib.M_EqStd().mOptStd.__deepcopy__({}).", {"dStrike", "sOptRight"}),
    # jedi chooses among overloads by an argument's class, not by its literal
    # value: by name, new() gives a Message, as by number.
    ("import msglib\nmsglib.new('M_EqStd').", {"to_json", "from_dict", "has"}),
]


@pytest.fixture(scope="module")
def project(tmp_path_factory):
    # Only the package's folder on jedi's path: the stubs it finds there.
    return jedi.Project(str(tmp_path_factory.mktemp("project")), added_sys_path=[PACKAGE_PATH],
                        smart_sys_path=False)


@pytest.mark.parametrize("code, expected", CASES)
def test_jedi_completes_from_the_stubs(project, tmp_path, code, expected):
    script = tmp_path / "script.py"
    script.write_text(code, encoding="utf-8")
    names = {c.name for c in jedi.Script(code, path=str(script), project=project).complete()}
    assert expected <= names, (code, sorted(names))
    assert not names & FIELD_ATTRIBUTES, (code, sorted(names & FIELD_ATTRIBUTES))


def test_jedi_reads_the_stub_not_the_module(project, tmp_path):
    script = tmp_path / "script.py"
    code = "import msglib\nmsglib.M_EqStd"
    script.write_text(code, encoding="utf-8")
    found = jedi.Script(code, path=str(script), project=project).infer()
    assert [d.module_path.name for d in found] == ["__init__.pyi"]
