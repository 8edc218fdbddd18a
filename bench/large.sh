#!/usr/bin/env bash
# Times Dorvane on a file over 4 GiB, where part 1 takes the 16-byte header,
# against GNU split and cat, on a real disk; prints the medians, the ratios
# and Dorvane's peak resident memory. A workload of its own, beside the ones
# of bench/run.sh:
#
#   bench/large.sh [RUNS]      RUNS timed rounds after one warm-up (default 3)
#
#   large d   dorvane d of a 4 GiB + 64 MiB random file in 1000000 Kb parts
#             vs  split -b 1000000k (5 parts each)
#   large a   dorvane a of those parts into a new output  vs  cat of split's parts
#
# The commands of a pair alternate, the order flipping every round; each is
# measured by bench/timed (wall time, CPU time, peak resident set), after a
# `sync` (untimed) so that one command's write-back does not land in the next
# one's time. Each join's output is compared with the source once, after the
# warm-up. The target is Dorvane's peak resident memory <= 4 MiB in every run.
#
# Needs: bash 5, GNU coreutils, cmake and g++, and about 13 GiB free in the
# folder (the source, one set of parts and one output at a time). A tmpfs
# would take that much memory: the run stays on the disk.
#
# Environment:
#   DORVANE=path    the binary to time (default: a Release build of this tree
#                   in build-bench)
#   BENCH_DISK=dir  a folder on a real disk (default: /var/tmp)
set -euo pipefail

runs=${1:-3}
[[ $runs =~ ^[1-9][0-9]*$ ]] || {
    echo "usage: bench/large.sh [RUNS]" >&2
    exit 1
}
repo=$(cd "$(dirname "$0")/.." && pwd)

die() {
    echo "bench: $*" >&2
    exit 1
}

((BASH_VERSINFO[0] >= 5)) || die "needs bash 5 or later"
split --version 2>/dev/null | grep -q GNU || die "needs GNU split (coreutils)"
command -v cmake >/dev/null || die "needs cmake and g++"

if [[ -z ${DORVANE:-} ]]; then
    echo "Building $repo/build-bench (Release)..."
    cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build-bench" -j2 --target dorvane >/dev/null
    DORVANE=$repo/build-bench/dorvane
fi
DORVANE=$(realpath "$DORVANE")
[[ -x $DORVANE ]] || die "no program at $DORVANE"
echo "Building bench/timed (Release)..."
cmake -S "$repo/bench" -B "$repo/build-bench/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build-bench/tools" --target timed >/dev/null
TIMED=$repo/build-bench/tools/timed

bytes=$(((4 << 30) + (64 << 20)))
dir=$(mktemp -d "${BENCH_DISK:-/var/tmp}/dorvane-large.XXXXXX")
trap 'rm -rf "$dir"' EXIT
[[ $(stat -f -c %T "$dir") != tmpfs ]] || echo "bench: warning: $dir is on a tmpfs" >&2
free=$(($(stat -f -c '%a * %S' "$dir")))
((free > 13 * (1 << 30))) || die "needs 13 GiB free in $dir, has $((free >> 30)) GiB"

echo "Writing a random file of $bytes bytes..."
head -c "$bytes" /dev/urandom >"$dir/big.bin"
cd "$dir"

results=$dir/results # "label wall cpu KiB", one line a timed run
: >"$results"
record=0

# Runs one command after a sync; with record=1 its figures go to the results.
run() {
    local label=$1
    shift
    sync
    "$TIMED" "$dir/time" -o /dev/null -- "$@" || die "$label failed: $*"
    if ((record)); then
        echo "$label $(cat "$dir/time")" >>"$results"
    fi
}

split_dorvane() {
    rm -rf parts && mkdir parts
    run d_dorvane "$DORVANE" d big.bin 1000000 parts
}
split_peer() {
    rm -rf sp && mkdir sp
    run d_split split -b 1000000k big.bin sp/x
}
join_dorvane() {
    rm -rf out && mkdir out
    run a_dorvane "$DORVANE" a parts/big out
}
join_peer() {
    rm -f joined.bin
    local names=(sp/x*)
    sync
    "$TIMED" "$dir/time" -o joined.bin -- cat "${names[@]}" || die "cat failed"
    if ((record)); then
        echo "a_cat $(cat "$dir/time")" >>"$results"
    fi
}

# One round: each pair in the order of the round, the outputs of a split
# kept for the join that follows it and removed after.
round() {
    if (($1 % 2)); then
        split_peer && join_peer && rm -rf sp joined.bin
        split_dorvane && join_dorvane && rm -rf parts out
    else
        split_dorvane && join_dorvane && rm -rf parts out
        split_peer && join_peer && rm -rf sp joined.bin
    fi
}

echo "Warm-up, and the outputs checked..."
split_dorvane
[[ $(head -c 1 parts/big.001) == / ]] || die "part 1 has no 16-byte header"
join_dorvane
cmp big.bin out/big.bin || die "the join differs from the source"
rm -rf parts out
split_peer
join_peer
cmp big.bin joined.bin || die "cat of split's parts differs from the source"
rm -rf sp joined.bin

record=1
for ((r = 1; r <= runs; r++)); do
    echo "Round $r of $runs..."
    round "$r"
done

median() { # median LABEL FIELD
    awk -v l="$1" -v f="$2" '$1 == l { print $f }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak=$(awk '$1 ~ /_dorvane$/ && $4 > m { m = $4 } END { print m }' "$results")

echo
echo "File of $bytes bytes in 1000000 Kb parts, on $(stat -f -c %T "$dir") ($dir), $runs rounds"
printf '%-44s %10s %10s %8s\n' workload "Dorvane s" "peer s" ratio
for pair in "d split" "a cat"; do
    read -r op peer <<<"$pair"
    ours=$(median "${op}_dorvane" 2)
    theirs=$(median "${op}_$peer" 2)
    case $op in
    d) what="split / split -b 1000000k" ;;
    a) what="join into a new file / cat" ;;
    esac
    printf '%-44s %10.2f %10.2f %8.2f\n' "$what" "$ours" "$theirs" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
done
printf 'Dorvane peak resident memory: %.1f MiB (target <= 4 MiB: %s)\n' \
    "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$( ((peak <= 4096)) && echo holds || echo FAILS)"
