#!/usr/bin/env bash
# Every include in src/ points down the layers: front -> parts -> console,
# digest and files. Within files, the name rules include no host header. Prints each
# include that points up or sideways and fails if there is one.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}

# The folders each folder may include, besides its own.
declare -A allowed=(
  [front]="parts console files"
  [parts]="console digest files"
  [console]=""
  [digest]=""
  [files]=""
)

bad=0
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file line include; do
    target=${include%%/*}
    [[ $target == "$folder" ]] && continue
    [[ " ${allowed[$folder]} " == *" $target "* ]] && continue
    echo "layers: $file:$line includes $include, above or beside $folder/"
    bad=1
  done < <(grep -rnoE '^#include "[^"]+"' "$src/$folder" | sed -E 's/#include "([^"]+)"/\1/')
done
# The portable rules know no host.
if grep -nE '^#include "files/host' "$src"/files/names.*; then
  echo "layers: the name rules include the host layer"
  bad=1
fi
((bad == 0)) && echo "layers: every include points down"
exit "$bad"
