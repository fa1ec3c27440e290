#!/usr/bin/env bash
# The icons tell the six programs apart: at every size given, each two differ
# visibly, and a fader's holds the six colours its wheel turns through.
#   check_icons.sh SESTICA-PICTURE ICON-FOLDER SIZE...
set -euo pipefail
tool="$1" folder="$2"
shift 2
sizes=("$@")
programs=($("$(dirname "$0")/../../tools/programs"))
faders=(serpak gindle)
failures=0
fail() {
  echo "icons: $*" >&2
  failures=$((failures + 1))
}

# Two icons differ visibly where as many pixels as the icon is wide (a line
# across it) or more differ by a quarter of a channel's range or more.
level=64
[ ${#sizes[@]} -gt 0 ] || fail "no icon sizes given"
for size in "${sizes[@]}"; do
  at="$folder/${size}x${size}/apps"
  least=$size
  for p in "${programs[@]}"; do [ -f "$at/$p.png" ] || fail "$at/$p.png missing"; done
  for ((i = 0; i < ${#programs[@]}; ++i)); do
    for ((j = i + 1; j < ${#programs[@]}; ++j)); do
      a="${programs[i]}" b="${programs[j]}"
      [ -f "$at/$a.png" ] && [ -f "$at/$b.png" ] || continue
      n="$("$tool" differ "$at/$a.png" "$at/$b.png" $level)" || { fail "cannot compare $a and $b at $size px"; continue; }
      [ "$n" -ge $least ] || fail "$a and $b at $size px differ by $level or more in $n pixels, fewer than $least"
    done
  done
  for p in "${faders[@]}"; do
    [ -f "$at/$p.png" ] || continue
    colours="$("$tool" colours "$at/$p.png")" || { fail "cannot read the colours of $p at $size px"; continue; }
    [ "$(wc -l <<<"$colours")" -gt 1 ] || fail "$p at $size px is one colour"
    # Red, yellow, green, cyan, blue and magenta, each within a quarter of
    # the range in every channel of some pixel.
    for wanted in FF0000 FFFF00 00FF00 00FFFF 0000FF FF00FF; do
      awk -v w="$wanted" -v l=$level '
        function hex(t, i, v) { v = 0; for (i = 1; i <= length(t); ++i) v = v * 16 + index("0123456789ABCDEF", substr(t, i, 1)) - 1; return v }
        function near(a, b) { return (a > b ? a - b : b - a) < l }
        { ok = 1; for (c = 0; c < 3; ++c) if (!near(hex(substr($1, 2 * c + 1, 2)), hex(substr(w, 2 * c + 1, 2)))) ok = 0
          if (ok) found = 1 }
        END { exit !found }' <<<"$colours" || fail "$p at $size px has no colour near $wanted of its wheel"
    done
  done
done
[ $failures -eq 0 ] && echo "icons: ${#programs[@]} programs apart at ${sizes[*]} px, the faders' wheels in colour"
exit $((failures > 0))
