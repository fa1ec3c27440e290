#!/usr/bin/env bash
# ./dev as its user meets it, run where it stands with every command it
# would install or build with replaced by one that notes it was called:
# --help on standard output with status 0; `run` with a name it does not
# know refused with status 2, naming the six, before anything is
# installed, configured or built.
#   check_dev.sh SOURCE-DIR SCRATCH-DIR
set -euo pipefail
source="$1" scratch="$2"
rm -rf "$scratch"
mkdir -p "$scratch/fake"
for c in cmake ctest dpkg-query apt-get sudo emcmake; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/called"\nexit 1\n' "$c" "$scratch" > "$scratch/fake/$c"
  chmod +x "$scratch/fake/$c"
done
failures=0
fail() {
  echo "dev: $*" >&2
  failures=$((failures + 1))
}
programs="$("$source/tools/programs" | tr '\n' ' ')"
programs="${programs% }"

# run_dev ARGS...: sets status, out and err.
run_dev() {
  status=0
  PATH="$scratch/fake:$PATH" "$source/dev" "$@" > "$scratch/out" 2> "$scratch/err" || status=$?
  out="$(cat "$scratch/out")" err="$(cat "$scratch/err")"
}

run_dev --help
[ $status -eq 0 ] || fail "--help: status $status"
[ -z "$err" ] || fail "--help wrote on standard error: $err"
grep -q '^Usage: ./dev COMMAND' "$scratch/out" || fail "--help: no usage on standard output: $out"
grep -q "$programs" "$scratch/out" || fail "--help does not name the programs: $out"

for name in nosuch Tarvel "tarvel;true"; do
  run_dev run "$name"
  [ $status -eq 2 ] || fail "run '$name': status $status"
  [ "$err" = "./dev run: no program '$name'; the programs are: $programs" ] || fail "run '$name' said: $err"
  [ -z "$out" ] || fail "run '$name' wrote on standard output: $out"
done

run_dev frobnicate
[ $status -eq 2 ] || fail "an unknown command: status $status"
[ "$(head -1 "$scratch/err")" = "./dev: no command 'frobnicate'" ] || fail "an unknown command is not named: $err"
grep -q '^Usage: ./dev COMMAND' "$scratch/err" || fail "an unknown command: no usage on standard error"

# A port the web server cannot take is refused before anything is built.
for port in 0 65536 eighty; do
  run_dev web --port "$port"
  [ $status -eq 2 ] || fail "web --port $port: status $status"
done

if [ -e "$scratch/called" ]; then fail "it installed or built: $(cat "$scratch/called")"; fi
[ $failures -eq 0 ] && echo "dev: --help and refused names as they should be, nothing built"
exit $((failures > 0))
