#!/usr/bin/env bash
# The layering of src/: a directory includes only from itself and the directories below
# it. Lowest first:
#   errors → util → models, crypto → db → commands → lib
# and host/ (the platform's window) sees util/ only; lib/app.* composes the app and the
# host. Prints every include that points the wrong way and fails if there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root/src"

declare -A allowed=(
  [errors]="errors"
  [util]="util errors"
  [models]="models util errors"
  [crypto]="crypto util errors"
  [db]="db models crypto util errors"
  [commands]="commands db models crypto util errors"
  [lib]="lib host commands db models crypto util errors"
  [host]="host util"
)

status=0
for dir in */; do
  dir=${dir%/}
  if [ -z "${allowed[$dir]+set}" ]; then
    echo "src/$dir: a directory with no place in the layering (add it to scripts/check-layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r file line target; do
    target_dir=${target%%/*}
    if [[ " ${allowed[$dir]} " != *" $target_dir "* ]]; then
      echo "src/$file:$line: $dir/ includes \"$target\" from $target_dir/, a higher layer"
      status=1
    fi
  done < <(grep -rnoE '^#include "[a-z_]+/[^"]+"' "$dir" | sed -E 's/#include "([^"]+)"/\1/')
done
# main.cpp is the top: it may include anything.
if ((status == 0)); then echo "layering: no include points to a higher layer"; fi
exit $status
