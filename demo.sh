#!/usr/bin/env bash
# Splits a generated 1 MiB sample into 300 Kb parts and joins it back.
set -euo pipefail
dorvane=${1:-build/dorvane}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/parts" "$work/rebuilt"
head -c 1048576 /dev/urandom >"$work/sample.zip"
"$dorvane" d "$work/sample.zip" 300 "$work/parts" </dev/null
ls -l "$work/parts"
"$dorvane" a "$work/parts/sample" "$work/rebuilt" </dev/null
cmp "$work/sample.zip" "$work/rebuilt/sample.zip" && echo "The rebuilt file is identical to the sample."
