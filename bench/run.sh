#!/usr/bin/env bash
# Times Dorvane side by side with GNU split, cat and cp, on a tmpfs folder and
# on the disk, and prints the ratios Dorvane/peer and Dorvane's peak resident
# memory.
#
#   bench/run.sh [RUNS]        RUNS timed rounds after one warm-up (default 7)
#
# Workloads, each timed as the median of RUNS rounds, the two commands of a
# pair alternating (the order flips every round):
#   big d    dorvane d of a 512 MiB random file in 32000 Kb parts  vs  split -b 32000k
#   big a    dorvane a of those parts                               vs  cat of split's parts
#   small d  dorvane d of a 32 MiB random file in 1 Kb parts        vs  split -b 1k
#   small a  dorvane a of those 32,769 parts                        vs  cat of split's parts
#   cp       the limit: cp of the 512 MiB file, compared with big d and big a
#
# Needs: bash 5, GNU time at /usr/bin/time (Debian package `time`), GNU
# coreutils (split, cat, cp, cmp), cmake and g++ unless DORVANE is given, and
# about 3.3 GiB free in each folder used.
#
# Environment:
#   DORVANE=path    the binary to time (default: a Release build in build-bench)
#   BENCH_TMPFS=dir a folder on a tmpfs (default: a tmpfs mounted for the run
#                   when root, else a folder in /dev/shm)
#   BENCH_DISK=dir  a folder on a real disk (default: a folder in /var/tmp)
#   BENCH_ONLY=tmpfs|disk   run one location only
#   BENCH_RAW=file  also append every timed run ("where label seconds KiB") there
#
# Each command runs with a warm page cache for its input; its outputs are
# removed before it starts and, on the disk, `sync` runs (untimed) before each
# command so that one command's write-back does not land in the next one's time.
set -euo pipefail

runs=${1:-7}
[[ -z ${BENCH_RAW:-} ]] || BENCH_RAW=$(realpath -m "$BENCH_RAW")
repo=$(cd "$(dirname "$0")/.." && pwd)

die() {
    echo "bench: $*" >&2
    exit 1
}

((BASH_VERSINFO[0] >= 5)) || die "needs bash 5 or later (for EPOCHREALTIME)"
[[ -x /usr/bin/time ]] && /usr/bin/time -f %M true >/dev/null 2>&1 ||
    die "needs GNU time at /usr/bin/time: apt-get install time"
for tool in split cat cp cmp head awk sort df stat; do
    command -v "$tool" >/dev/null || die "needs $tool (GNU coreutils)"
done
split --version 2>/dev/null | grep -q GNU || die "needs GNU split (coreutils)"

if [[ -z ${DORVANE:-} ]]; then
    command -v cmake >/dev/null || die "needs cmake and g++ to build, or DORVANE=path/to/dorvane"
    echo "Building $repo/build-bench (Release)..."
    cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build-bench" -j"$(nproc)" --target dorvane >/dev/null
    DORVANE=$repo/build-bench/dorvane
fi
DORVANE=$(realpath "$DORVANE")
[[ -x $DORVANE ]] || die "no program at $DORVANE"

big_bytes=$((512 * 1024 * 1024))
small_bytes=$((32 * 1024 * 1024))

mounted=""
made=()
cleanup() {
    cd /
    local dir
    for dir in "${made[@]}"; do
        rm -rf "$dir"
    done
    if [[ -n $mounted ]]; then
        umount "$mounted" && rmdir "$mounted"
    fi
}
trap cleanup EXIT

# Sets `location` to a fresh folder inside $1, removed at the end.
fresh_folder() {
    location=$(mktemp -d "$1/dorvane-bench.XXXXXX")
    made+=("$location")
}

tmpfs_folder() {
    if [[ -n ${BENCH_TMPFS:-} ]]; then
        fresh_folder "$BENCH_TMPFS"
    elif [[ $(id -u) == 0 ]]; then
        location=$(mktemp -d /tmp/dorvane-tmpfs.XXXXXX)
        mount -t tmpfs -o size=4g tmpfs "$location" || die "cannot mount a tmpfs on $location"
        mounted=$location
    else
        fresh_folder /dev/shm
    fi
}

disk_folder() {
    fresh_folder "${BENCH_DISK:-/var/tmp}"
    [[ $(stat -f -c %T "$location") != tmpfs ]] ||
        echo "bench: warning: $location is on a tmpfs, not a disk; set BENCH_DISK" >&2
}

# Runs one command with its standard output sent to $2 and appends
# "label wall-seconds cpu-seconds peak-KiB" to the results. Wall and CPU time
# (user + system, which other load on the machine disturbs less) come from the
# shell's `time`, to the millisecond; the peak resident set from GNU time.
timed() {
    local label=$1 out=$2
    shift 2
    local TIMEFORMAT='%3R %3U %3S'
    { time /usr/bin/time -f %M -o "$here/.rss" "$@" >"$out" 2>&4 </dev/null; } 4>&2 2>"$here/.time" ||
        die "$label failed: $*"
    if ((recording)); then
        read -r wall user sys <"$here/.time"
        echo "$label $wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }') $(tail -n 1 "$here/.rss")" >>"$results"
    fi
}

# Clears a command's outputs and, on the disk, flushes earlier writes.
prepare() {
    rm -rf "$@"
    if [[ $kind == disk ]]; then
        sync
    fi
}

# The commands of each workload, run from inside the location's folder.
dorvane_d_big() { prepare dv; mkdir dv; timed big_d_dorvane /dev/null "$DORVANE" d src/big.bin 32000 dv/; }
split_big() { prepare sp; mkdir sp; timed big_d_peer /dev/null split -b 32000k src/big.bin sp/x; }
dorvane_a_big() { prepare out/big.bin; timed big_a_dorvane /dev/null "$DORVANE" a dv/big.001 out/; }
cat_big() {
    prepare out/cat.bin
    local parts=(sp/x*)
    timed big_a_peer out/cat.bin cat "${parts[@]}"
}
cp_big() { prepare out/cp.bin; timed big_cp /dev/null cp src/big.bin out/cp.bin; }
dorvane_d_small() { prepare dvs; mkdir dvs; timed small_d_dorvane /dev/null "$DORVANE" d src/small.bin 1 dvs/; }
split_small() { prepare sps; mkdir sps; timed small_d_peer /dev/null split -b 1k src/small.bin sps/x; }
dorvane_a_small() { prepare out/small.bin; timed small_a_dorvane /dev/null "$DORVANE" a dvs/small.001 out/; }
cat_small() {
    prepare out/cats.bin
    local parts=(sps/x*)
    timed small_a_peer out/cats.bin cat "${parts[@]}"
}

# One round: each pair in the round's order, the copy with cp, then the same
# for the small file. Splits come before the joins that read their parts.
round() {
    if (($1 % 2 == 0)); then
        dorvane_d_big; split_big; dorvane_a_big; cat_big
    else
        split_big; dorvane_d_big; cat_big; dorvane_a_big
    fi
    cp_big
    if (($1 % 2 == 0)); then
        dorvane_d_small; split_small; dorvane_a_small; cat_small
    else
        split_small; dorvane_d_small; cat_small; dorvane_a_small
    fi
}

median() { # label column -> median of that column (2 wall, 3 CPU seconds)
    awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak() { # label -> largest peak resident set in KiB
    awk -v l="$1" '$1 == l && $4 > m { m = $4 } END { print m + 0 }' "$results"
}

# One line of the table: where, workload, Dorvane's label, the peer's label.
line() {
    awk -v k="$kind" -v n="$2" -v dw="$(median "$3" 2)" -v pw="$(median "$4" 2)" \
        -v dc="$(median "$3" 3)" -v pc="$(median "$4" 3)" -v m="$(peak "$3")" '
        BEGIN {
            printf "%-6s %-32s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %7.1f MiB\n",
                k, n, dw, pw, dw / pw, dc, pc, dc / pc, m / 1024
        }'
}

report() {
    printf '\n%-6s %-32s %8s %8s %6s %8s %8s %6s %11s\n' where workload \
        "wall D" "wall P" ratio "cpu D" "cpu P" ratio "D peak RSS"
    line "$kind" "d 512 MiB, 32000 Kb / split" big_d_dorvane big_d_peer
    line "$kind" "a 512 MiB, 17 parts / cat" big_a_dorvane big_a_peer
    line "$kind" "d 32 MiB, 1 Kb / split" small_d_dorvane small_d_peer
    line "$kind" "a 32 MiB, 32769 parts / cat" small_a_dorvane small_a_peer
    line "$kind" "d 512 MiB, 32000 Kb / cp" big_d_dorvane big_cp
    line "$kind" "a 512 MiB, 17 parts / cp" big_a_dorvane big_cp
}

bench_in() {
    kind=$1
    here=$2
    results=$here/.results
    : >"$results"
    cd "$here"
    echo
    echo "== $kind: $here ($(stat -f -c %T .), $(df -h --output=avail . | tail -n 1 | tr -d ' ') free)"
    mkdir src out
    head -c "$big_bytes" /dev/urandom >src/big.bin
    head -c "$small_bytes" /dev/urandom >src/small.bin
    recording=0
    echo "warm-up round..."
    round 0
    # The rebuilt files must match their sources, or the timings mean nothing.
    cmp src/big.bin out/big.bin && cmp src/big.bin out/cat.bin &&
        cmp src/small.bin out/small.bin && cmp src/small.bin out/cats.bin ||
        die "a rebuilt file differs from its source"
    recording=1
    local r
    for ((r = 1; r <= runs; r++)); do
        echo "round $r of $runs..."
        round "$r"
    done
    report | tee -a "$summary"
    if [[ -n ${BENCH_RAW:-} ]]; then
        sed "s/^/$kind /" "$results" >>"$BENCH_RAW"
    fi
    cd /
    rm -rf "${here:?}"/*
}

summary=$(mktemp)
made+=("$summary")
echo "Dorvane benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) cores, $(free -h | awk '/^Mem:/ { print $2 }') memory, $(uname -srm)"
echo "binary: $DORVANE"
echo "median of $runs runs after a warm-up, in seconds; D = Dorvane, P = peer;"
echo "ratio = D / P (below 1.00: Dorvane is faster); cpu = user + system time"
if [[ ${BENCH_ONLY:-tmpfs} == tmpfs ]]; then
    tmpfs_folder
    bench_in tmpfs "$location"
fi
if [[ ${BENCH_ONLY:-disk} == disk ]]; then
    disk_folder
    bench_in disk "$location"
fi
echo
echo "== summary"
cat "$summary"
