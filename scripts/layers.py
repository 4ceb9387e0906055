#!/usr/bin/env python3
"""The include graph of src/ and tools/, each file with its layer.

Prints every source and header with its layer and the project headers it
includes, then the includes that break the layering, and exits 1 when there
is any:
  - an include that points up, to a higher layer;
  - an include into the operator-facing side (console/, main_menu, dialogues,
    driver, main) from a file that is not on it: the record file, the formats
    and the companion commands never talk to the operator;
  - an include sideways, within one layer, into another operator-facing
    module (the files of console/ may include each other).
Sideways includes among the other modules of a layer are allowed (utf8 reads
words through word_bytes). A file that matches no row of LAYERS fails too:
a new module is given its place here.

Usage: python3 scripts/layers.py [-q] [ROOT]
  -q    print only the includes that break the layering, and the count
  ROOT  the tree to look at; by default the one this script is in
"""

import pathlib
import re
import sys

# (path prefix, layer, side), the first match counting; a prefix names a
# module (its .h and .cpp) or, ending in '/', a directory taken as one module.
# "operator": the operator-facing side; "tools": the companion commands,
# beside layers 4 and 5 and never into them.
LAYERS = [
    ("src/word_bytes", 0, "core"),
    ("src/utf8", 0, "core"),
    ("src/numbers", 0, "core"),
    ("src/validation", 0, "core"),
    ("src/content_hash", 0, "core"),
    ("src/little_endian", 0, "core"),
    ("src/safe_rewrite", 0, "core"),
    ("src/client_record", 0, "core"),
    ("src/console/", 0, "operator"),
    ("src/value_table", 0, "core"),
    ("src/load_order", 1, "core"),
    ("src/name_search", 1, "core"),
    ("src/run_lock", 1, "core"),
    ("src/client_list", 2, "core"),
    ("src/client_file", 3, "core"),
    ("src/csv", 3, "core"),
    ("src/report_line", 3, "core"),
    # The menu and the dialogues side by side: the driver calls both, and
    # neither includes the other.
    ("src/main_menu", 4, "operator"),
    ("src/dialogues", 4, "operator"),
    ("src/driver", 5, "operator"),
    ("src/cad_client", 6, "operator"),
    ("tools/support/", 4, "tools"),
    ("tools/", 5, "tools"),
]

# Where a quoted include is looked for after the including file's own
# directory: the include directories of cad_client_core and of the tools.
INCLUDE_DIRS = ["src", "tools/support"]

SOURCES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def place(path):
    """(layer, side, module) of a path relative to the root, or None."""
    for prefix, layer, side in LAYERS:
        if path.startswith(prefix):
            module = prefix if prefix.endswith("/") else path.rsplit(".", 1)[0]
            return layer, side, module
    return None


def resolve(root, including, name):
    """The project file a quoted include names, relative to root, or None."""
    for base in [including.parent] + [root / d for d in INCLUDE_DIRS]:
        candidate = (base / name).resolve()
        if candidate.is_file():
            try:
                return candidate.relative_to(root).as_posix()
            except ValueError:
                return None
    return None


def fault(source, target):
    """Why the include of `target` from `source` breaks the layering, or None."""
    s_layer, s_side, s_module = source
    t_layer, t_side, t_module = target
    if s_module == t_module:
        return None
    if t_layer > s_layer:
        return "points up"
    if t_side == "operator" and s_side != "operator":
        return "into the operator-facing side"
    if t_layer == s_layer and t_side == "operator":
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
            faults.append(f"{path}: no layer (give its module a row in scripts/layers.py)")
            continue
        show(f"{here[0]}  {path}" + ("  [operator]" if here[1] == "operator" else ""))
        text = (root / path).read_text(encoding="utf-8", errors="replace")
        for name in INCLUDE.findall(text):
            target = resolve(root, root / path, name)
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
