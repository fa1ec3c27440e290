#!/usr/bin/env bash
# Makes the pictures of the programs again (tools/pictures --moving) into
# FOLDER and fails when one differs from the picture kept in doc/pictures:
# the stills pixel by pixel (sestica-picture same), the moving pictures
# frame by frame, each frame's picture and its delay (tools/moving-picture
# same). A build that writes no video checks the stills alone, and says so.
#   check_pictures.sh BIN-DIR SESTICA-PICTURE FOLDER
set -euo pipefail
bin="$(cd "$1" && pwd)" tool="$2" folder="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$folder"
mkdir -p "$folder"
said="$(cd "$folder" && printf 'at 0 stop\n' > probe.script &&
        SESTICA_SCRIPT=probe.script SESTICA_VIDEO=probe.png "$bin/tarvel" 2>&1 || true)"
moving=(--moving)
if [[ "$said" == *"this build writes no video"* ]]; then
  echo "check_pictures.sh: this build writes no video: the moving pictures are not checked" >&2
  moving=()
fi
rm -rf "$folder"
"$root/tools/pictures" "${moving[@]}" --bin "$bin" "$folder"
status=0
for p in $("$root/tools/programs"); do
  if ! "$tool" same "$root/doc/pictures/$p.png" "$folder/$p.png"; then
    echo "doc/pictures/$p.png is not what $p draws now; tools/pictures makes it again" >&2
    status=1
  fi
done
if [ ${#moving[@]} -gt 0 ]; then
  made=0
  for fresh in "$folder"/*-moving.png; do
    [ -e "$fresh" ] || continue
    made=$((made + 1))
    name="$(basename "$fresh")"
    if ! "$root/tools/moving-picture" same "$root/doc/pictures/$name" "$fresh"; then
      echo "doc/pictures/$name is not what ${name%-moving.png} shows now; tools/pictures makes it again" >&2
      status=1
    fi
  done
  if [ "$made" = 0 ]; then
    echo "tools/pictures made no moving picture" >&2
    status=1
  fi
fi
exit $status
