#!/usr/bin/env bash
# Each layer of src/ and tools/ includes only the layers below it, and
# nothing but the operator-facing side (console/, main_menu, dialogues,
# driver) includes that side. Prints the includes that break the layering
# and fails on any (scripts/layers.py holds the table of layers; run it
# without -q for the whole include graph).
set -euo pipefail
cd "$(dirname "$0")/../.."

python3 scripts/layers.py -q
