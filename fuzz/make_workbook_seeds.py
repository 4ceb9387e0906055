#!/usr/bin/env python3
"""Writes small versions of the hostile workbooks (tests/tools/
hostile_workbooks.py) into a folder, as seeds for fuzz_pasta_de_trabalho:
the same shapes a few kilobytes each, so the fuzzer starts from lying
headers, duplicate entries, deep nesting and repeats instead of finding them.
Generated on each run (scripts/checks/40-fuzz.sh), never committed.

  make_workbook_seeds.py FOLDER
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
import hostile_workbooks  # noqa: E402


def main(folder):
    os.makedirs(folder, exist_ok=True)
    makers = [(m.__name__, m) for _, m, _ in hostile_workbooks.TABLE]
    makers += [(label.replace(" ", "_").replace(",", ""), m) for label, m in hostile_workbooks.EXTRA]
    for name, make in makers:
        make(os.path.join(folder, name), small=True)


if __name__ == "__main__":
    main(sys.argv[1])
