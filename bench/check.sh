#!/usr/bin/env bash
# Times --check, --recovery and the checked join against the tools a user
# would chain instead, on a tmpfs folder, with hyperfine (Debian: hyperfine):
#
#   split --check      /  split -b, then sha256sum of the parts
#   split --recovery   /  split -b, then par2 create of one recovery block at
#                         the part size (par2cmdline, Debian: par2)
#   join of a checked  /  sha256sum -c of the parts, then cat
#   set
#   plain split/join   /  the same without options, for the cost of nothing
#
#   bench/check.sh [RUNS] [MIB] [KB]   RUNS rounds (default 3) of a MIB MiB file
#                                      (default 256) in KB Kb parts (default 16000)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
mib=${2:-256}
kb=${3:-16000}
for tool in hyperfine par2 sha256sum split; do
    command -v $tool >/dev/null || { echo "check.sh: $tool is not installed"; exit 1; }
done
[ -x build/dorvane ] || { echo "check.sh: build/dorvane is not built"; exit 1; }
dorvane=$PWD/build/dorvane
work=$(mktemp -d /dev/shm/dorvane-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((mib << 20)) /dev/urandom >src.bin
slice=$((kb * 1024))
mkdir -p set && "$dorvane" d src.bin "$kb" set --recovery >/dev/null
mkdir -p gs && split -b "${kb}k" src.bin gs/x && (cd gs && sha256sum x* >sums)

hyperfine --runs "$runs" --warmup 1 --export-markdown "$work/table.md" \
    --prepare 'rm -rf p; mkdir p' --prepare 'rm -rf c; mkdir c' --prepare 'rm -rf s; mkdir s' \
    --prepare 'rm -rf r; mkdir r' --prepare 'rm -rf q; mkdir q' \
    --prepare 'rm -rf o; mkdir o; [ -e p/src.001 ] || '"$dorvane"' d src.bin '"$kb"' p >/dev/null' \
    --prepare 'rm -rf o; mkdir o' --prepare 'rm -f o.bin' \
    -n 'dorvane d' "$dorvane d src.bin $kb p >/dev/null" \
    -n 'dorvane d --check' "$dorvane d src.bin $kb c --check >/dev/null" \
    -n 'split + sha256sum' "split -b ${kb}k src.bin s/x && (cd s && sha256sum x* >sums)" \
    -n 'dorvane d --recovery' "$dorvane d src.bin $kb r --recovery >/dev/null" \
    -n 'split + par2 create -c1' "split -b ${kb}k src.bin q/x && (cd q && par2 create -q -q -c1 -n1 -s$slice x.par2 x* >/dev/null)" \
    -n 'dorvane a (plain)' "$dorvane a p/src o >/dev/null" \
    -n 'dorvane a (checked)' "$dorvane a set/src o >/dev/null" \
    -n 'sha256sum -c + cat' "(cd gs && sha256sum -c --quiet sums) && cat gs/x* >o.bin"
cat "$work/table.md"
