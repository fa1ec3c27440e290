#!/usr/bin/env bash
# Installs the build into a temporary root with DESTDIR, as the README
# says (--strip), and checks the layout: the six programs, stripped, the
# manual page and its links, the desktop entries (desktop-file-validate)
# and the icons they name at every size.
#   check_install.sh BUILD-DIR ROOT SIZE...
set -euo pipefail
build="$1" root="$2"
shift 2
sizes=("$@")
programs=($("$(dirname "$0")/../../tools/programs"))
rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
usr="$root/usr"
failures=0
fail() {
  echo "install: $*" >&2
  failures=$((failures + 1))
}

# A PNG's width and height from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8}'; }

[ ${#sizes[@]} -gt 0 ] || fail "no icon sizes given"
command -v desktop-file-validate >/dev/null || fail "desktop-file-validate is missing (package desktop-file-utils)"
grep -q '^\.TH SESTICA 6 .*"sestica [0-9]' "$usr/share/man/man6/sestica.6" || fail "sestica.6 lacks its version"
for p in "${programs[@]}"; do
  [ -x "$usr/bin/$p" ] || fail "bin/$p missing"
  # Stripped: no symbol table, no debugging sections.
  if readelf -S "$usr/bin/$p" | grep -Eq '\.(symtab|debug_[a-z]+) '; then fail "bin/$p is not stripped"; fi
  [ "$("$usr/bin/$p" --version)" = "$p (sestica) $("$usr/bin/tarvel" --version | sed 's/.* //')" ] || fail "$p --version"
  [ "$(readlink "$usr/share/man/man6/$p.6")" = sestica.6 ] || fail "man6/$p.6 is no link to sestica.6"
  # What the install wrote, as its manifest lists it for an uninstall.
  grep -qx "/usr/share/man/man6/$p.6" "$build/install_manifest.txt" ||
    fail "man6/$p.6 is not in the install manifest"
  entry="$usr/share/applications/$p.desktop"
  [ -f "$entry" ] || { fail "$p.desktop missing"; continue; }
  desktop-file-validate "$entry" || fail "$p.desktop does not validate"
  icon="$(sed -n 's/^Icon=//p' "$entry")"
  [ "$icon" = "$p" ] || { fail "$p.desktop names the icon '$icon'"; continue; }
  for size in "${sizes[@]}"; do
    file="$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png"
    [ -f "$file" ] || { fail "icon $file missing"; continue; }
    [ "$(png_size "$file")" = "${size}x${size}" ] || fail "$file is $(png_size "$file")"
  done
done
# Nothing in the icon folders but the programs' icons.
extra="$(cd "$usr/share/icons/hicolor" && find . -type f | grep -Ev "^\./[0-9]+x[0-9]+/apps/($(IFS='|'; echo "${programs[*]}"))\.png$" || true)"
[ -z "$extra" ] || fail "unexpected icon files: $extra"
[ "$(cd "$usr/share/icons/hicolor" && find . -type f | wc -l)" -eq $((${#programs[@]} * ${#sizes[@]})) ] || fail "icon count"
[ $failures -eq 0 ] && echo "install layout: ${#programs[@]} programs, ${#sizes[@]} icon sizes, all in place"
exit $((failures > 0))
