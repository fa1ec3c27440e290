#!/usr/bin/env bash
# Builds the Debian package (tools/deb) from a copy of the tree and checks it:
# lintian reports no error and no warning; the programs sit in usr/games,
# stripped and hardened, and run scripted from the unpacked package exactly
# as the build tree's (trace, snap, status); every file `cmake --install`
# puts in place is in the package at its Debian place and with the same
# content, and nothing else is there but the package's documents; nothing is
# under usr/local; the build left nothing in the tree or beside it.
#   check_package.sh SOURCE-DIR BUILD-DIR BIN-DIR WORK-DIR JOBS CHECK-HARDENING
set -euo pipefail
export LC_ALL=C
src="$1" build="$2" bin="$3" work="$4" jobs="$5" check_hardening="$6"
programs=($("$src/tools/programs"))
failures=0
fail() {
  echo "package: $*" >&2
  failures=$((failures + 1))
}

# The package's tools are part of the test packages (./dev): missing, the
# test fails.
for tool in dpkg-buildpackage dh lintian dpkg-deb desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (./dev installs the test packages)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work/tmp"
work="$(cd "$work" && pwd)"
parent="$(dirname "$src")"
# What a package build may leave in the tree or beside it.
leftovers() {
  (cd "$src" && find debian obj-* -print 2>/dev/null | sort) || true
  (cd "$parent" && ls -d sestica_* sestica-dbgsym_* 2>/dev/null) || true
}
leftovers >"$work/before.txt"

# ------------------------------------------------------------------ build
deb="$(TMPDIR="$work/tmp" JOBS="$jobs" "$src/tools/deb" "$work/out" 2>"$work/build.log")" || {
  tail -n 40 "$work/build.log" >&2
  echo "package: tools/deb failed (its output: $work/build.log)" >&2
  exit 1
}
echo "built $deb"
leftovers >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >&2 || fail "the package build left files in the tree or beside it"
[ -z "$(ls -A "$work/tmp")" ] || fail "tools/deb left its temporary folder: $(ls "$work/tmp")"

# ------------------------------------------------------------------ lintian
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>"$work/lintian.err" || status=$?
cat "$work/lintian.txt"
grep -v 'running with root privileges' "$work/lintian.err" >&2 || true
grep -q '^[EW]: ' "$work/lintian.txt" && fail "lintian reports errors or warnings"
[ $status -eq 0 ] || fail "lintian ended with status $status"

# ------------------------------------------------------------------ control
version="$(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Package)" = sestica ] || fail "the package is not named sestica"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section $(dpkg-deb -f "$deb" Section), not games"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libsdl2-2.0-0 libpng16-16 libc6; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(basename "$deb")" = "sestica_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ] || fail "file name $(basename "$deb")"

# ------------------------------------------------------------------ contents
root="$work/root"
dpkg-deb -x "$deb" "$root"
[ ! -e "$root/usr/local" ] || fail "files under usr/local: $(cd "$root" && find usr/local | head)"
extra_top="$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)"
[ -z "$extra_top" ] || fail "files outside usr: $extra_top"

# What `cmake --install` of the build tree puts under /usr, each at its place
# in the package: the programs in games instead of bin, the manual pages
# compressed, the desktop entries naming the programs by their whole path.
reference="$work/reference"
DESTDIR="$reference" cmake --install "$build" --prefix /usr >/dev/null
expected="$work/expected.txt"
(cd "$reference" && find . ! -type d | sort) | while IFS= read -r f; do
  case "$f" in
    ./usr/bin/*) echo "./usr/games/${f#./usr/bin/}" ;;
    ./usr/share/man/*) echo "$f.gz" ;;
    *) echo "$f" ;;
  esac
done | sort >"$expected"
[ "$(grep -c '^\./usr/games/' "$expected")" -eq ${#programs[@]} ] || fail "the install rules place $(grep -c '^\./usr/games/' "$expected") programs"
(cd "$root" && find . ! -type d | sort) >"$work/packaged.txt"
missing="$(comm -23 "$expected" "$work/packaged.txt")"
[ -z "$missing" ] || fail "installed by cmake but not in the package: $missing"
# Beside them only the package's own documents.
extra="$(comm -13 "$expected" "$work/packaged.txt" |
         grep -Ev '^\./usr/share/doc/sestica/(README\.md\.gz|changelog\.gz|copyright)$' || true)"
[ -z "$extra" ] || fail "in the package but not installed by cmake: $extra"
for doc in README.md.gz changelog.gz copyright; do
  [ -f "$root/usr/share/doc/sestica/$doc" ] || fail "usr/share/doc/sestica/$doc missing"
done
grep -q 'Permission is hereby granted' "$root/usr/share/doc/sestica/copyright" || fail "copyright lacks its licence"
zcat "$root/usr/share/doc/sestica/README.md.gz" | cmp -s - "$src/README.md" || fail "README.md.gz is not the README"

# Each file's content against the install's.
while IFS= read -r f; do
  [ -e "$root/$f" ] || [ -L "$root/$f" ] || continue
  case "$f" in
    ./usr/games/*) ;;   # built with the package's flags and stripped: run below
    ./usr/share/man/*)
      ref="$reference/${f%.gz}"
      if [ -L "$ref" ]; then
        [ "$(readlink "$root/$f")" = "$(readlink "$ref").gz" ] || fail "$f points to $(readlink "$root/$f")"
      else
        zcat "$root/$f" | cmp -s - "$ref" || fail "$f differs from the installed manual page"
      fi
      ;;
    ./usr/share/applications/*.desktop)
      p="$(basename "$f" .desktop)"
      grep -qx "Exec=/usr/games/$p" "$root/$f" || fail "$f does not start /usr/games/$p"
      sed "s|^Exec=/usr/games/$p\$|Exec=$p|" "$root/$f" | cmp -s - "$reference/$f" ||
        fail "$f differs from the installed entry beyond its Exec line"
      desktop-file-validate "$root/$f" || fail "$f does not validate"
      ;;
    *) cmp -s "$root/$f" "$reference/$f" || fail "$f differs from the installed file" ;;
  esac
done < <(comm -12 "$expected" "$work/packaged.txt")

# ------------------------------------------------------------------ programs
for p in "${programs[@]}"; do
  exe="$root/usr/games/$p"
  [ -x "$exe" ] || { fail "usr/games/$p missing"; continue; }
  [ "$("$exe" --version)" = "$p (sestica) $version" ] || fail "$p --version says '$("$exe" --version)', the package $version"
  readelf -S "$exe" | grep -Eq '\.(debug_info|symtab)\b' && fail "usr/games/$p is not stripped"
done
"$check_hardening" "$root"/usr/games/* || fail "the packaged programs are not hardened"

# A short scripted run of each, from the package and from the build tree:
# the same trace, the same snap, the same status.
script() {
  echo "clock 1994-03-05 23:59:58.50"
  case "$1" in
    tarvel | quimbo) printf 'at 1.2 snap %s.png\nat 2.3 snap %s-after.png\nat 2.4 key Esc\n' "$1" "$1" ;;
    mondel) printf 'at 0 type "q2w3er5t6y7uizx"\nat 1 key y\nat 1.05 snap mondel.png\nat 1.3 key Esc\n' ;;
    lufrin) printf 'at 0.5 key a\nat 1 snap lufrin.png\nat 1.1 key Esc\n' ;;
    serpak | gindle) printf 'at 0.5 move 10 20\nat 2.5 snap %s.png\nat 2.6 key a\n' "$1" ;;
  esac
  echo "at 5 stop"
}
for p in "${programs[@]}"; do
  for side in package build; do
    dir="$work/runs/$side/$p"
    mkdir -p "$dir"
    script "$p" >"$dir/$p.script"
    [ $side = package ] && exe="$root/usr/games/$p" || exe="$bin/$p"
    status=0
    (cd "$dir" && SESTICA_SCRIPT="$p.script" SESTICA_TRACE=trace.txt "$exe" 2>stderr.txt) || status=$?
    echo "$status" >"$dir/status.txt"
    [ "$status" -eq 0 ] || fail "$side $p ended with status $status: $(cat "$dir/stderr.txt")"
    [ -s "$dir/trace.txt" ] || fail "$side $p wrote no trace"
    [ -s "$dir/$p.png" ] || fail "$side $p wrote no snap"
  done
  diff -r "$work/runs/build/$p" "$work/runs/package/$p" >/dev/null ||
    fail "$p from the package differs from the build tree's: diff -r $work/runs/build/$p $work/runs/package/$p"
done

[ $failures -eq 0 ] && echo "package: $(basename "$deb"), lintian clean, ${#programs[@]} programs run as built, $(wc -l <"$expected") installed files in place"
exit $((failures > 0))
