#!/usr/bin/env bash
# The Debian packages that the build, the tests and every check in
# scripts/checks/ use, in one place. Installs the missing ones when run as
# root (no questions asked); otherwise names them and fails, so that a run
# never gets halfway and stops at a missing tool.
#   install-deps.sh          install what is missing, or fail naming it
#   install-deps.sh --list   print the package list and exit
#   install-deps.sh --clang  print the clang++ the fuzz builds call and exit
set -euo pipefail

# libFuzzer and the sanitizer runtimes come in a package of their own, one
# per clang version: clang and its runtime are pinned to the same version
# (Debian 12's), and the fuzz builds call that clang++ by its versioned name.
clang_version=14
packages=(
  cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev
  "clang-$clang_version" "libclang-rt-$clang_version-dev" clang-format clang-tidy valgrind
  groff-base man-db util-linux python3
  # Workbooks: written through libxlsxwriter, read through minizip and expat,
  # both linked with zlib, whose development files (libz.so, zlib.h) neither
  # package brings in; the tests open them in LibreOffice Calc and read them
  # with openpyxl, and read the words of Calc's print of a sheet with
  # poppler's pdftotext; the coverage script runs gcovr.
  pkg-config zlib1g-dev libxlsxwriter-dev libminizip-dev libexpat1-dev libreoffice-calc-nogui python3-openpyxl
  poppler-utils
  gcovr
)

case "${1:-}" in
  --list)
    printf '%s\n' "${packages[@]}"
    exit 0
    ;;
  --clang)
    echo "clang++-$clang_version"
    exit 0
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps: not a Debian system (no dpkg-query); install these, or what your system names them: ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing Debian packages: ${missing[*]}" >&2
  echo "install-deps: run this script as root, or: su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
  exit 1
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# apt's few hundred lines go to a log, shown only when it fails, so that the
# run's own output stays readable.
log=$(mktemp "${TMPDIR:-/tmp}/install-deps.XXXXXX.log")
before=$(dpkg-query -W -f='.\n' | wc -l)
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  echo "install-deps: apt-get failed; the last lines of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
rm -f "$log"
echo "install-deps: $(($(dpkg-query -W -f='.\n' | wc -l) - before)) packages installed"
