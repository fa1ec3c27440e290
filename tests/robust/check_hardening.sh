#!/usr/bin/env bash
# Checks built executables for the hardening the build asks for:
#   position-independent (ELF type DYN), full RELRO (GNU_RELRO and BIND_NOW),
#   stack protection (__stack_chk_fail), checked libc calls (__*_chk, and none
#   of the unchecked printf family), no segment both writable and executable,
#   and a GNU_STACK that is not executable.
# usage: check_hardening.sh [--no-fortify] FILE... [--dir DIR]
# Every FILE must exist; every executable in DIR is checked as well.
set -uo pipefail

fortify=1
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-fortify) fortify=0 ;;
    --dir)
      shift
      for f in "$1"/*; do
        [ -f "$f" ] && [ -x "$f" ] && files+=("$f")
      done
      ;;
    *) files+=("$1") ;;
  esac
  shift
done

if [ ${#files[@]} -eq 0 ]; then
  echo "no executables to check" >&2
  exit 1
fi

failed=0
fail() {
  echo "FAIL $1: $2"
  failed=1
  this_failed=1
}

declare -A checked
for f in "${files[@]}"; do
  [ -n "${checked[$f]:-}" ] && continue
  checked[$f]=1
  this_failed=0
  if [ ! -f "$f" ]; then
    fail "$f" "missing"
    continue
  fi
  header=$(readelf -h -W "$f" 2>&1) || { fail "$f" "not an ELF file"; continue; }
  segments=$(readelf -l -W "$f")
  dynamic=$(readelf -d -W "$f")
  symbols=$(readelf --dyn-syms -W "$f")

  grep -Eq 'Type:[[:space:]]+DYN' <<<"$header" || fail "$f" "not position-independent (ELF type is not DYN)"
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$f" "no GNU_RELRO segment"
  grep -Eq '\(BIND_NOW\)|FLAGS.*\bNOW\b' <<<"$dynamic" || fail "$f" "relocations not bound at start (no BIND_NOW)"
  grep -Eq '__stack_chk_fail|__stack_chk_guard' <<<"$symbols" || fail "$f" "no stack protector"
  # Program headers: the flags column holds R, W and E.
  if awk '$1 ~ /^(LOAD|GNU_STACK|GNU_RELRO)$/ && $0 ~ / RWE /' <<<"$segments" | grep -q .; then
    fail "$f" "a segment is writable and executable"
  fi
  stack=$(awk '$1 == "GNU_STACK"' <<<"$segments")
  if [ -z "$stack" ]; then
    fail "$f" "no GNU_STACK header (the stack would be executable)"
  elif grep -Eq ' RWE | E ' <<<"$stack"; then
    fail "$f" "executable stack"
  fi
  if [ "$fortify" = 1 ]; then
    grep -Eq ' __[a-z_]+_chk(@|$| )' <<<"$symbols" || fail "$f" "no checked libc calls (_FORTIFY_SOURCE)"
    unchecked=$(awk '$8 == "UND" {print $9}' <<<"$symbols" | sed 's/@.*//' |
      grep -Ex '(sn|s|vsn|vs|f|vf|v)?printf' || true)
    [ -z "$unchecked" ] || fail "$f" "unchecked libc calls: $(tr '\n' ' ' <<<"$unchecked")"
  fi
  [ "$this_failed" = 0 ] && echo "ok   $f"
done
exit $failed
