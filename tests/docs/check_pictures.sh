#!/usr/bin/env bash
# Makes the pictures of the programs again (tools/pictures) into FOLDER and
# fails when one differs from the picture kept in doc/pictures.
#   check_pictures.sh BIN-DIR SESTICA-PICTURE FOLDER
set -euo pipefail
bin="$1" tool="$2" folder="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$folder"
"$root/tools/pictures" --bin "$bin" "$folder"
status=0
for p in $("$root/tools/programs"); do
  if ! "$tool" same "$root/doc/pictures/$p.png" "$folder/$p.png"; then
    echo "doc/pictures/$p.png is not what $p draws now; tools/pictures makes it again" >&2
    status=1
  fi
done
exit $status
