#!/usr/bin/env bash
# Proves, on every CI run, that the README's commands set up a bare Debian 12
# by themselves: a machine that already has the packages installed cannot
# tell a missing install step, so they run in a root made from nothing but
# `debootstrap --variant=minbase bookworm`, as root, in this order:
#   1. the README's prerequisite line, its run command to the menu and back
#      (keys from a pipe), python3's install line and the sample register;
#   2. the README's test command (scripts/test.sh), fuzzing cut down;
#   3. the run command again, in a fresh copy of the tree;
#   4. the run command once more after zlib1g-dev is taken away: the
#      configuration must name what is missing and cad_client still build.
# The commands are read from the README's blocks marked `<!-- ci: NAME -->`,
# never copied here, so the two cannot drift apart.
#
# Where things live (outside the work tree):
#   CAD_CLIENT_CI_DIR    the root and the step logs (/var/tmp/cad_client-ci)
#   CAD_CLIENT_CI_CACHE  what may be kept between runs: the minbase root as a
#                        tarball and the downloaded .deb files, never a root
#                        that holds the project's packages
#                        (/var/cache/cad_client-ci)
#   CAD_CLIENT_CI_SEM_CACHE=1  neither reads nor writes the cache
# The mirror and any apt proxy are the host's own (its apt sources and
# configuration); the host's apt configuration is copied into the root for
# the run only.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=${CAD_CLIENT_CI_DIR:-/var/tmp/cad_client-ci}
cache=${CAD_CLIENT_CI_CACHE:-/var/cache/cad_client-ci}
root=$work/root
logs=$work/logs
suite=bookworm
in_root_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

timings=()
say() { printf 'bare-debian: %s\n' "$*"; }

# ---- the root's mounts ------------------------------------------------------

# The mount points at or below the root, deepest first, as the kernel lists
# them (octal escapes such as \040 for a space left as they are: the root's
# path has none).
mounts_below_root() {
  awk -v r="$root" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# Ends whatever still runs inside the root (a daemon a test left behind would
# keep its mounts busy), then unmounts everything below it.
undo_mounts() {
  local pid
  for pid in /proc/[0-9]*; do
    if [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ]; then
      kill -KILL "${pid#/proc/}" 2>/dev/null || true
    fi
  done
  local m
  for m in $(mounts_below_root); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
}

# Deletes the root, never across a mount: anything still mounted below it is
# reported and left in place rather than emptied.
remove_root() {
  undo_mounts
  if [ -n "$(mounts_below_root)" ]; then
    say "still mounted below $root, not deleted: $(mounts_below_root | tr '\n' ' ')"
    return 1
  fi
  rm -rf --one-file-system "$root"
}

mount_root() {
  mkdir -p "$root/proc" "$root/sys" "$root/dev" "$root/var/cache/apt/archives"
  mount -t proc proc "$root/proc"
  mount --bind /sys "$root/sys"
  mount --bind /dev "$root/dev"
  mount --make-private "$root/dev"
  mkdir -p "$root/dev/pts" "$root/dev/shm"
  mount --bind /dev/pts "$root/dev/pts"
  mount --bind /dev/shm "$root/dev/shm"
  if [ "${CAD_CLIENT_CI_SEM_CACHE:-0}" != 1 ]; then
    mount --bind "$cache/debs" "$root/var/cache/apt/archives"
  fi
}

# ---- steps ------------------------------------------------------------------

# step NAME COMMAND...: runs COMMAND with its output in a log of its own; on
# failure prints the step and the last lines of its log, and ends the run.
# With SHOWN=1 the output is also shown as it goes (the test command's: its
# test runners' closing lines belong in CI's output).
step() {
  local name=$1
  shift
  local log
  log="$logs/$(printf '%02d' $((${#timings[@]} + 1)))-${name// /-}.log"
  say "step: $name (log: $log)"
  local start=$SECONDS status=0
  if [ "${SHOWN:-0}" = 1 ]; then
    "$@" 2>&1 | tee "$log" || status=$?
  else
    "$@" >"$log" 2>&1 || status=$?
  fi
  timings+=("$(printf '%5d s  %s' $((SECONDS - start)) "$name")")
  if [ "$status" -ne 0 ]; then
    say "FAILED: $name (status $status); the last lines of $log:"
    tail -n 60 "$log" | sed 's/^/    /'
    print_timings
    exit 1
  fi
}

print_timings() {
  say "time per step on $(nproc) cores:"
  printf '%s\n' "${timings[@]}"
}

# ---- what the README says ---------------------------------------------------

# The shell code of the README's block marked `<!-- ci: NAME -->`: the fenced
# block that follows the mark. Fails when there is none.
readme_block() {
  local code
  code=$(awk -v mark="<!-- ci: $1 -->" '
    $0 == mark { armed = 1; next }
    armed && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$repo/README.md")
  if [ -z "$code" ]; then
    echo "bare-debian: README.md has no block marked <!-- ci: $1 -->" >&2
    return 1
  fi
  printf '%s\n' "$code"
}

# ---- the host's apt sources -------------------------------------------------

# The first URI that serves "$suite" itself (not -updates or -security) in the
# host's sources, deb822 or one-line, enabled entries only.
host_mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$suite" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " want " ") && enabled != "no" && uri != "")
          { print uri; found = 1; exit }
        types = suites = uri = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { $1 = ""; types = substr($0, 2) }
      tolower($1) == "suites:" { $1 = ""; suites = substr($0, 2) }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "enabled:" { enabled = tolower($2) }
      END { if (!found) flush() }
    ' "$f"
  done
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } | awk -v want="$suite" '
    $1 != "deb" { next }
    { i = 2; if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ } }
    $(i + 1) == want { print $i; exit }
  '
}

# An apt proxy of the host's, as debootstrap takes it (http_proxy), or nothing.
host_proxy() {
  local Proxy=
  eval "$(apt-config shell Proxy Acquire::http::Proxy)"
  case "$Proxy" in "" | DIRECT | false) ;; *) printf '%s\n' "$Proxy" ;; esac
}

# ---- the root ---------------------------------------------------------------

make_minbase() {
  local mirror=$1 proxy=$2 arch key tarball
  arch=$(dpkg --print-architecture)
  key=$(printf '%s %s %s' "$mirror" "$suite" "$arch" | sha256sum | cut -c1-16)
  tarball=$cache/minbase-$suite-$arch-$key.tar
  if [ "${CAD_CLIENT_CI_SEM_CACHE:-0}" != 1 ] && [ -s "$tarball" ]; then
    echo "minbase root from the cache: $tarball"
    mkdir -p "$root"
    tar -C "$root" --numeric-owner -xpf "$tarball"
    return
  fi
  local cache_dir=()
  if [ "${CAD_CLIENT_CI_SEM_CACHE:-0}" != 1 ]; then
    cache_dir=(--cache-dir="$cache/debs")
  fi
  env ${proxy:+http_proxy="$proxy"} debootstrap --variant=minbase "${cache_dir[@]}" \
    "$suite" "$root" "$mirror" || return 1
  # Kept before anything of the project's enters the root.
  if [ "${CAD_CLIENT_CI_SEM_CACHE:-0}" != 1 ]; then
    tar -C "$root" --numeric-owner -cpf "$tarball.new" . && mv "$tarball.new" "$tarball"
  fi
}

# The host's apt configuration, for this run's root only (the cached minbase
# never has it), with any keyring its sources name; and one setting of the
# run's own: apt-get takes "yes" as the answer, since no one is there to type
# it (the README's lines are typed by a person who answers).
copy_apt_configuration() {
  rm -f "$root/etc/apt/sources.list"
  cp -a /etc/apt/. "$root/etc/apt/"
  local k
  for k in $(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk 'tolower($1) == "signed-by:" { print $2 }'); do
    if [ -f "$k" ] && [ ! -e "$root$k" ]; then
      install -D -m 0644 "$k" "$root$k"
    fi
  done
  printf 'APT::Get::Assume-Yes "true";\n' >"$root/etc/apt/apt.conf.d/99cad-client-ci"
}

# A copy of the project's files as a clone has them (tracked, or new and not
# ignored), at /root/NAME inside the root.
copy_tree() {
  mkdir -p "$root/root/$1"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
    tar -C "$root/root/$1" -xf -
}

# in_root DIR COMMAND: COMMAND in bash inside the root, in /root/DIR, as a
# root login on the bare machine would have it (no variable of the host's).
in_root() {
  local dir=$1
  shift
  chroot "$root" /usr/bin/env -i PATH="$in_root_path" HOME=/root \
    DEBIAN_FRONTEND=noninteractive ${CI_EXTRA_ENV:-} \
    /bin/bash -c "set -e; cd /root/$dir; $1"
}

# The run command, with the keys of a first run that ends at once: a key for
# the warning that there is no register yet, 6, a key to save, a key to leave.
run_to_menu_and_back() {
  local dir=$1 output
  output=$(printf 'k6kk' | in_root "$dir" "$(readme_block run)") || return 1
  printf '%s\n' "$output"
  grep -q 'D A D O S  D E  C L I E N T E S' <<<"$output" || return 1
  grep -q 'Arquivo cadastrado' <<<"$output" || return 1
  [ -f "$root/root/$dir/clientes.txt" ]
}

# The sample register's command: the general report (5) of its clients, then 6.
sample_register() {
  local output
  output=$(printf '5k6kk' | in_root "$1" "$(readme_block sample)") || return 1
  printf '%s\n' "$output"
  grep -q 'RELATORIO GERAL' <<<"$output" || return 1
  grep -q 'Ana Souza' <<<"$output"
}

# With zlib's development files gone the workbooks cannot be built: the
# configuration says so, naming the package, and cad_client still runs.
# (Functions run by a step are tested with `||`, where set -e does not hold:
# each command's status is checked by hand.)
run_without_zlib() {
  in_root "$1" "dpkg --remove --force-depends zlib1g-dev" || return 1
  run_to_menu_and_back "$1" >"$logs/without-zlib.out" 2>&1 || return 1
  cat "$logs/without-zlib.out"
  grep -q 'zlib1g-dev' "$logs/without-zlib.out"
}

root_packages() { chroot "$root" dpkg-query -W -f='.\n' | wc -l; }
# What the installed packages take on disk, by dpkg's account (in KiB).
root_packages_mb() {
  chroot "$root" dpkg-query -W -f='${Installed-Size}\n' | awk '{ s += $1 } END { print int(s / 1024) }'
}
# The root's size, the packages' cache mounted into it left out.
root_size_mb() { du -smx --exclude=./var/cache/apt/archives "$root" | cut -f1; }

main() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "bare-debian: must run as root (debootstrap, chroot, mount)" >&2
    exit 1
  fi
  mkdir -p "$work" "$cache/debs"
  trap 'undo_mounts' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  # A run killed earlier may have left its root mounted.
  remove_root
  rm -rf "$logs"
  mkdir -p "$logs"

  local mirror proxy
  mirror=$(host_mirror)
  mirror=${mirror%%$'\n'*}
  if [ -z "$mirror" ]; then
    echo "bare-debian: no '$suite' entry in the host's apt sources to take the mirror from" >&2
    exit 1
  fi
  proxy=$(host_proxy)
  if ! command -v debootstrap >/dev/null 2>&1; then
    step "host: debootstrap" bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap'
  fi
  step "minbase root" make_minbase "$mirror" "$proxy"
  copy_apt_configuration
  mount_root
  copy_tree cad_client

  step "README prerequisites" in_root cad_client "$(readme_block prerequisites)"
  step "README run command" run_to_menu_and_back cad_client
  step "README python3" in_root cad_client "$(readme_block python3)"
  step "README sample register" sample_register cad_client
  local packages_before packages_mb_before size_before
  packages_before=$(root_packages)
  packages_mb_before=$(root_packages_mb)
  size_before=$(root_size_mb)
  SHOWN=1 CI_EXTRA_ENV="FUZZ_SECONDS=${CAD_CLIENT_CI_FUZZ_SECONDS:-15} FUZZ_KEY_RUNS=${CAD_CLIENT_CI_FUZZ_KEY_RUNS:-300}" \
    step "README test command" in_root cad_client "$(readme_block test)"
  say "the test command installed $(($(root_packages) - packages_before)) packages of $(($(root_packages_mb) - packages_mb_before)) MB; with its build trees it took $(($(root_size_mb) - size_before)) MB of disk"
  copy_tree cad_client-again
  step "README run command, fresh copy" run_to_menu_and_back cad_client-again
  copy_tree cad_client-sem-zlib
  step "README run command without zlib1g-dev" run_without_zlib cad_client-sem-zlib

  undo_mounts
  remove_root
  print_timings
  say "every README command worked on a bare Debian 12"
}

main "$@"
