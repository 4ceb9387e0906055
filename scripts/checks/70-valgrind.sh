#!/usr/bin/env bash
# One whole session under valgrind memcheck, through pipes: a register
# loaded, every option used (with rejected entries), the register saved.
# Any memory error, and any leak of any kind, fails the check.
#   CAD_CLIENT_BUILD  build directory holding cad_client (default build,
#                     which scripts/test.sh has just built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${CAD_CLIENT_BUILD:-build}
if [ ! -x "$build/cad_client" ]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target cad_client
fi
program=$(realpath "$build/cad_client")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Two clients in the register, out of name order.
python3 - "$dir/clientes.txt" <<'PY'
import sys
sys.path.insert(0, "tests/oracle")
from oracle import Record, write_register
write_register(sys.argv[1], [
    Record(7, b"Zeca", b"111.444.777-35", 1500.5, b"01/01/1990"),
    Record(3, b"ana", b"123.456.789-09", 2000, b"29/02/2000"),
])
PY
# Through pipes a key is one byte and a line ends at "\n".
session=(
  '9x'                                     # invalid option, any key
  '1' 'abc\n' '0\n' '7\n' '12\n'           # inclusion: code rejected thrice, then 12
  'Bruno\n' '123\n' '111.444.777-35\n'     # name; CPF rejected, then accepted
  'x\n' '-1\n' '2500.25\n'                 # income rejected twice
  '31/04/2001\n' '30/04/2001\n' ' '        # date rejected, accepted; pause
  '2' '12\n' ' ' '2' '99\n' ' '            # query found and not found
  '4' 'b' ' ' '5' ' '                      # listing by letter, report
  '3' '7\n' ' ' '3' '7\n' ' '              # removal, then the code no longer exists
  '6' ' ' ' '                              # end, save, last key
)
printf '%b' "${session[@]}" >"$dir/input"

status=0
(cd "$dir" && valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=all --track-origins=yes "$program" <input >output) || status=$?
if [ "$status" -ne 0 ]; then
  echo "valgrind session: exit status $status (99: memcheck found errors or leaks)" >&2
  exit 1
fi
grep -q 'Cliente cadastrado' "$dir/output"
grep -q 'Cliente Excluido' "$dir/output"
tail -c 19 "$dir/output" | grep -q 'Arquivo cadastrado'
size=$(stat -c %s "$dir/clientes.txt")
if [ "$size" -ne 144 ]; then
  echo "valgrind session: register of $size bytes, 144 expected" >&2
  exit 1
fi
echo "valgrind session: no memory error, no leak, register saved"
