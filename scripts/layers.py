#!/usr/bin/env python3
"""The include graph of src/ and tools/, each file with its folder and layer.

Prints every source and header with its layer and the project headers it
includes, then the includes that break the layering, and exits 1 when there
is any:
  - an include that points up: into a folder of a higher layer, or within a
    folder into a module of a higher rank;
  - an include sideways into another folder of the same layer (the folders
    of one layer never include each other);
  - an include into the operator-facing side (console/, menu/) from a file
    that is not on it: the record file, the formats and the companion
    commands never talk to the operator;
  - an include sideways, within a folder and a rank, into another
    operator-facing module (the files of console/ may include each other);
  - an include not written from the src/ or tools/ root ("base/utf8.h",
    "common/arguments.h"), so that each include names its folder.
Sideways includes among the other modules of one rank are allowed (utf8
reads words through word_bytes). A file in no folder of FOLDERS, or of a
module its folder does not list, fails too: a new module is given its place
here.

Usage: python3 scripts/layers.py [-q] [ROOT]
  -q    print only the includes that break the layering, and the count
  ROOT  the tree to look at; by default the one this script is in
"""

import pathlib
import re
import sys

# (folder, layer, side, modules), from the bottom up. A file belongs to the
# folder it sits in (not to the folders above it). `modules` gives each
# module of the folder (its .h and .cpp) its rank within the folder; None
# makes the whole folder one module. "operator": the operator-facing side;
# "tools": the companion commands, beside the menu and never into it.
FOLDERS = [
    ("src/base/", 0, "core", {
        "word_bytes": 0, "little_endian": 0, "utf8": 0, "numbers": 0,
        "validation": 0, "content_hash": 0}),
    # Below the record file, which saves through safe_rewrite.
    ("src/disk/", 1, "core", {"safe_rewrite": 0, "run_lock": 1}),
    # One module: its files include each other.
    ("src/console/", 1, "operator", None),
    # client_record below the list and the load order, so that neither
    # includes the other.
    ("src/register/", 2, "core", {
        "client_record": 0, "value_table": 0, "load_order": 1, "load_placement": 1,
        "client_list": 2, "client_file": 3, "report_line": 3}),
    # The menu and the dialogues side by side: the driver calls both, and
    # neither includes the other.
    ("src/menu/", 3, "operator", {"main_menu": 0, "dialogues": 0, "driver": 1, "cad_client": 2}),
    ("tools/common/", 3, "tools", {
        "columns": 0, "number_table": 0, "exit_status": 0, "csv": 0, "export_base": 0, "name_search": 0, "standard_output": 0, "dates": 0, "progress": 0, "encoding": 0, "code_selection": 0, "arguments": 1,
        "tool_support": 1}),
    # The workbook reader and the writer, side by side; the importer above
    # the reader, never the other way. Within the reader: the archive, then
    # its XML; the two formats on the row gatherer they share; workbook, the
    # entry, on top.
    ("tools/workbook/", 4, "tools", {
        "workbook_format": 0, "cells": 0, "file_budget": 0, "memory_zip": 0, "xml_parser": 1,
        "cell_dates": 1, "sheet_rows": 2, "xlsx_parts": 3, "ods_sheets": 3, "xlsx_sheets": 4,
        "workbook": 5}),
    ("tools/xlsx/", 4, "tools", {"xlsx_export": 0}),
    # The readers and the report below the field rules, which the checks of
    # a new client's row and the update share; the checks on top.
    ("tools/import/", 5, "tools", {
        "import_rows": 0, "import_csv": 1, "import_workbook": 1, "import_report": 1, "cell_origin": 1,
        "field_rules": 2, "column_map": 2, "uniqueness": 2, "update": 3, "row_cells": 3,
        "update_bridge": 4, "row_checks": 5, "import_progress": 6}),
    # The commands, tools/NAME.cpp.
    ("tools/", 6, "tools", None),
]

# The roots quoted includes are written from: the include directories of
# cad_client_core and of the tools' libraries.
INCLUDE_DIRS = ["src", "tools"]

SOURCES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def place(path):
    """(layer, side, folder, rank, module) of a path relative to the root, or None."""
    folder, _, name = path.rpartition("/")
    folder += "/"
    module = name.split(".", 1)[0]
    for prefix, layer, side, modules in FOLDERS:
        if folder != prefix:
            continue
        if modules is None:
            return layer, side, prefix, 0, prefix
        if module not in modules:
            return None
        return layer, side, prefix, modules[module], prefix + module
    return None


def resolve(root, name):
    """The project file a quoted include names from a root, relative to root, or None."""
    for base in [root / d for d in INCLUDE_DIRS]:
        candidate = (base / name).resolve()
        if candidate.is_file():
            try:
                return candidate.relative_to(root).as_posix()
            except ValueError:
                return None
    return None


def fault(source, target):
    """Why the include of `target` from `source` breaks the layering, or None."""
    s_layer, s_side, s_folder, s_rank, s_module = source
    t_layer, t_side, t_folder, t_rank, t_module = target
    if s_module == t_module:
        return None
    if t_side == "operator" and s_side != "operator":
        return "into the operator-facing side"
    if t_folder != s_folder:
        if t_layer > s_layer:
            return "points up"
        if t_layer == s_layer:
            return "sideways into another folder of its layer"
        return None
    if t_rank > s_rank:
        return "points up"
    if t_rank == s_rank and t_side == "operator":
        return "sideways into an operator-facing module"
    return None


def main():
    args = sys.argv[1:]
    quiet = "-q" in args
    args = [a for a in args if a != "-q"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).parent.parent).resolve()
    show = (lambda line: None) if quiet else print
    files = sorted(
        p.relative_to(root).as_posix()
        for d in ("src", "tools")
        for p in (root / d).rglob("*")
        if p.is_file() and p.suffix in SOURCES
    )
    faults = []
    for path in files:
        here = place(path)
        if here is None:
            show(f"?  {path}")
            faults.append(f"{path}: no layer (give its folder or module a place in scripts/layers.py)")
            continue
        show(f"{here[0]}  {path}" + ("  [operator]" if here[1] == "operator" else ""))
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        for name in INCLUDE.findall(text):
            target = resolve(root, name)
            if target is None and (root / path).parent.joinpath(name).is_file():
                show(f"     -> {name}  !! not written from src/ or tools/")
                faults.append(f"{path} -> {name}: write it from src/ or tools/")
                continue
            there = place(target) if target else None
            if there is None:
                show(f"     -> {name}  ?")
                faults.append(f"{path} -> {name}: no project file with a layer")
                continue
            why = fault(here, there)
            show(f"     -> {target} ({there[0]})" + (f"  !! {why}" if why else ""))
            if why:
                faults.append(f"{path} ({here[0]}) -> {target} ({there[0]}): {why}")
    show("")
    if faults:
        print(f"layers: {len(faults)} include(s) break the layering:")
        for f in faults:
            print(f"  {f}")
        return 1
    print(f"layers: {len(files)} files, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
