"""CI runs the cases of children.py's files with Python 3.12 and 3.13 as
children.py finds them: it finds every file of cases whose tests run here."""
import os
import re

import children


def test_every_file_of_cases_is_found():
    folder = os.path.dirname(os.path.abspath(children.__file__))
    run_here = set()
    for name in os.listdir(folder):
        if name.startswith("test_") and name.endswith(".py"):
            with open(os.path.join(folder, name), encoding="utf-8") as file:
                run_here.update(re.findall(r"\b(\w+)\.CASES\b", file.read()))
    assert run_here and set(children.case_files()) == run_here
