#!/usr/bin/env bash
# Times Dorvane on a file over 4 GiB, where part 1 takes the 16-byte header,
# against GNU split and cat on a real disk; prints the medians, their ratios
# and Dorvane's peak memory. A workload of its own beside bench/run.sh's, timed
# the same way:
#
#   bench/large.sh [RUNS]      RUNS timed rounds after a warm-up round (default 3)
#
#   large d   dorvane d of a 4 GiB + 64 MiB random file in 1000000 Kb parts
#             /  split -b 1000000k (5 parts each)
#   large a   dorvane a of those parts into a new output  /  cat of split's parts
#
# hyperfine (Debian package `hyperfine`) times each command once a round, the
# commands of a workload alternating (the order flips every round); removing
# the previous output, and a flush of the file system, is its --prepare,
# untimed. Every command ends with `sync -f .` inside the timed command: the
# time is that of the data on the disk, for Dorvane and the peer alike. Peak
# memory: each Dorvane command once more under /usr/bin/time (Debian package
# `time`), its rebuilt file then compared with the source; the target is at
# most 4 MiB.
#
# Needs: bash 5, hyperfine, GNU coreutils, cmake and g++, and about 17 GiB
# free in the folder (the source, both sets of parts and one output). A tmpfs
# would take that much memory: the run stays on the disk.
#
# Environment:
#   DORVANE=path    the binary to time (default: a Release build of this tree
#                   in build-bench)
#   BENCH_DISK=dir  a folder on a real disk (default: /var/tmp)
set -euo pipefail

die() {
    echo "bench: $*" >&2
    exit 1
}
runs=${1:-3}
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "usage: bench/large.sh [RUNS]"
repo=$(cd "$(dirname "$0")/.." && pwd)
# A path as the log shows it: relative to the project when inside it, so that
# the log names no folder of the machine it was made on.
shown() {
    case $1 in
    "$repo"/*) echo "${1#"$repo"/}" ;;
    *) echo "$1" ;;
    esac
}
((BASH_VERSINFO[0] >= 5)) || die "needs bash 5 or later"
for tool in hyperfine split cmp; do
    command -v $tool >/dev/null || die "needs $tool (Debian: hyperfine, coreutils, diffutils)"
done
split --version | grep -q GNU || die "needs GNU split"

# The binary: DORVANE, or a Release build of this tree in build-bench.
if [[ -z ${DORVANE:-} ]]; then
    DORVANE=$repo/build-bench/dorvane
    echo "Building $(shown "$DORVANE") (Release)..."
    { cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$repo/build-bench" -j2 --target dorvane; } >/dev/null || die "the build failed"
fi
[[ -x $DORVANE ]] || die "no program at $DORVANE"
DORVANE=$(realpath "$DORVANE")

bytes=$(((4 << 30) + (64 << 20)))
dir=$(mktemp -d "${BENCH_DISK:-/var/tmp}/dorvane-large.XXXXXX")
trap 'rm -rf "$dir"' EXIT
[[ $(stat -f -c %T "$dir") != tmpfs ]] || echo "bench: warning: $dir is on a tmpfs" >&2
free=$(($(stat -f -c '%a * %S' "$dir")))
((free > 17 * (1 << 30))) || die "needs 17 GiB free in $dir, has $((free >> 30)) GiB"
load() { cut -d ' ' -f 1 /proc/loadavg; }

echo "Writing a random file of $bytes bytes in $dir..."
head -c "$bytes" /dev/urandom >"$dir/big.bin"
cd "$dir"

# Each command: its name, its --prepare, the command itself.
D=$DORVANE
# shellcheck disable=SC2034 # read through a nameref in time_round
split_cmds=(
    d_dorvane "rm -rf dv out cat.bin && mkdir dv && sync -f ." "$D d big.bin 1000000 dv >/dev/null && sync -f ."
    d_peer "rm -rf sp out cat.bin && mkdir sp && sync -f ." "split -b 1000000k big.bin sp/x && sync -f ."
)
# shellcheck disable=SC2034 # read through a nameref in time_round
join_cmds=(
    a_dorvane "rm -rf out cat.bin && mkdir out && sync -f ." "$D a dv/big out >/dev/null && sync -f ."
    a_peer "rm -rf out cat.bin && sync -f ." "cat sp/x* >cat.bin && sync -f ."
)

results=$dir/results # "name round wall cpu", one line a timed run
: >"$results"

# time_round ROUND COMMANDS: one hyperfine call with both commands, in the
# listed order in even rounds and reversed in odd ones; round 0 is the warm-up.
time_round() {
    local round=$1
    local -n list=$2
    local i j args=()
    for ((j = 0; j < 2; j++)); do
        i=$j
        ((round % 2 == 0)) || i=$((1 - j))
        args+=(--prepare "${list[3 * i + 1]}" -n "${list[3 * i]}" "${list[3 * i + 2]}")
    done
    hyperfine --style none --runs 1 --export-json "$dir/round.json" "${args[@]}" >/dev/null ||
        die "hyperfine failed on $2 in round $round"
    ((round > 0)) || return 0
    awk -v r="$round" '
        /"command":/ { sub(/.*"command": "/, ""); sub(/",$/, ""); c = $0 }
        /"median":/ { gsub(/[ ,]/, ""); split($0, a, ":"); w = a[2] }
        /"user":/ { gsub(/[ ,]/, ""); split($0, a, ":"); u = a[2] }
        /"system":/ { gsub(/[ ,]/, ""); split($0, a, ":"); print c, r, w, u + a[2] }
    ' "$dir/round.json" >>"$results"
}

load_start=$(load)
echo "Warm-up round..."
time_round 0 split_cmds
[[ $(head -c 1 dv/big.001) == / ]] || die "part 1 has no 16-byte header"
time_round 0 join_cmds
for ((r = 1; r <= runs; r++)); do
    echo "Round $r of $runs..."
    time_round "$r" split_cmds
    time_round "$r" join_cmds
done
load_end=$(load)

# Peak memory of each Dorvane command, once more; the file it rebuilds is
# compared with the source.
peak=0
if [[ -x /usr/bin/time ]]; then
    rm -rf dv out sp cat.bin
    mkdir dv out
    for command in "$D d big.bin 1000000 dv" "$D a dv/big out"; do
        # shellcheck disable=SC2086 # the command's words
        /usr/bin/time -f %M -o "$dir/kib" $command </dev/null >/dev/null
        kib=$(tail -n 1 "$dir/kib")
        if ((kib > peak)); then
            peak=$kib
        fi
    done
    cmp big.bin out/big.bin || die "the join differs from the source"
else
    echo "bench: /usr/bin/time not installed (apt-get install time): no peak memory" >&2
fi

median() { # median NAME FIELD
    awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
spread() { # spread NAME: the fastest and slowest wall times
    awk -v n="$1" '$1 == n { print $3 }' "$results" | sort -g | awk 'NR == 1 { a = $1 } { b = $1 } END { printf "%.2f-%.2f", a, b }'
}

echo
echo "File of $bytes bytes in 1000000 Kb parts on $(stat -f -c %T "$dir") ($dir),"
echo "$runs rounds, medians of wall time (data on the disk); load $load_start at the start, $load_end at the end"
for op in d a; do
    ours=$(median "${op}_dorvane" 3)
    theirs=$(median "${op}_peer" 3)
    case $op in
    d) what="split / split -b 1000000k" ;;
    a) what="join into a new file / cat" ;;
    esac
    printf '%s: Dorvane %.2f s (%s), peer %.2f s (%s), ratio %.2f, CPU ratio %.2f\n' "$what" \
        "$ours" "$(spread "${op}_dorvane")" "$theirs" "$(spread "${op}_peer")" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')" \
        "$(awk -v a="$(median "${op}_dorvane" 4)" -v b="$(median "${op}_peer" 4)" 'BEGIN { print a / b }')"
done
if ((peak > 0)); then
    printf 'Dorvane peak memory: %.1f MiB (target <= 4 MiB: %s)\n' \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$( ((peak <= 4096)) && echo holds || echo FAILS)"
fi
