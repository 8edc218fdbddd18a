#!/usr/bin/env bash
# Times Dorvane side by side with GNU split and cat, against the floor of a
# join (a plain copy shifted by part 1's 8-byte header) and against cp, on a
# tmpfs folder and on the disk; counts the system calls a part of every split
# and join with strace; prints the ratios, Dorvane's peak resident memory and
# which of the speed targets hold.
#
#   bench/run.sh [RUNS]        RUNS timed rounds after one warm-up (default 7)
#
# Workloads, each timed as the median of RUNS rounds, the commands of a pair
# alternating (the order flips every round):
#   big d      dorvane d of a 512 MiB random file in 32000 Kb parts  vs  split -b 32000k
#   big a      dorvane a of those 17 parts into a new output         vs  cat of split's parts
#   big a ex   the same over the output the last join left           vs  cat over its output
#   small d    dorvane d of a 32 MiB random file in 1 Kb parts       vs  split -b 1k
#   small a    dorvane a of those 32,769 parts into a new output     vs  cat of split's parts
#   small a ex the same over the output the last join left           vs  cat over its output
#   floor      bench/shifted_copy: 512 MiB copied from byte 8 of a file 8 bytes longer
#              into a new output, in the kernel (copy_file_range, 1 GiB a call and
#              1 MiB a call) and through a 1 MiB buffer (read, write); the fastest
#              median is the floor that big a is held against
#   cp         cp of the 512 MiB file, beside big d and big a
#
# Every command is measured by bench/timed, from just before its fork to the
# end of its wait: wall time, CPU time (user + system, which other load on the
# machine disturbs less) and peak resident set. Its arguments are expanded by
# the shell before timed starts: bash takes about 0.04 s to expand and hand
# over the 32,768 names given to cat, which would otherwise be counted to cat. The output file
# is opened by timed's child, created or emptied (O_TRUNC, as `> file` does),
# inside the measured time: over an existing output, cat pays for emptying it
# as Dorvane, which empties it itself, does.
# bench/timed.cpp and bench/shifted_copy.cpp (bench/CMakeLists.txt) are built
# in build-bench/tools with the product's compiler and Release flags,
# hardening included; they are in none of the product's targets.
#
# System calls a part: before the warm-up, in the first location, every split
# and join command runs once under `strace -c` on the benchmark input, and
# once on a small input of the same part size that has the same last part but
# fewer whole parts (2 Kb for 1 Kb parts, 44288 Kb for 32000 Kb parts). The
# difference of the two counts divided by the difference of the part counts is
# what one more part costs: start-up and every other fixed cost cancel out.
# A second pass counts, with `strace -c -P`, Dorvane's calls on its standard
# output alone (its progress lines, which stdio buffers when the output is not
# a terminal); they are shown apart, and the call targets are on the others.
# Load on the machine cannot move these figures.
#
# Targets, printed last, each "holds" or "FAILS": calls a part on files with
# 1 Kb parts, d <= 5, a into a new output <= 4, over an existing one <= 5; wall
# ratio <= 1.00 against split and cat for each 1 Kb-part workload on the tmpfs;
# the big join into a new output within 1.05 of the floor in each location;
# Dorvane's peak resident memory <= 4 MiB in every run.
#
# Cross-check: when hyperfine is installed (Debian package `hyperfine`), the
# small join over an existing output on the tmpfs is timed again by hyperfine
# after the rounds: Dorvane without a shell (-N), cat through sh (its part
# names are expanded by the shell, inside hyperfine's timing), and that
# expansion alone; the medians are set beside the harness's.
#
# Needs: bash 5, strace, GNU coreutils (split, cat, cp, cmp), cmake and g++,
# and about 4 GiB free in each folder used.
#
# Environment:
#   DORVANE=path    the binary to time (default: a Release build of this tree in
#                   build-bench, hardened unless its cache says DORVANE_HARDEN=OFF)
#   DORVANE_B=path  a second binary whose joins (big and small, new and existing
#                   output) are timed in the same rounds; the report gives B / Dorvane
#   BENCH_UNHARDENED=1  sets DORVANE_B to a Release build made with
#                   -DDORVANE_HARDEN=OFF in build-bench-unhardened
#   BENCH_TMPFS=dir a folder on a tmpfs (default: a tmpfs mounted for the run
#                   when root, else a folder in /dev/shm)
#   BENCH_DISK=dir  a folder on a real disk (default: a folder in /var/tmp)
#   BENCH_ONLY=tmpfs|disk   run one location only
#   BENCH_HYPERFINE=0       skip the hyperfine cross-check
#   BENCH_RAW=file  also append every timed run ("where label wall cpu KiB") there
#
# Each command runs with a warm page cache for its input; its outputs are
# removed before it starts (but for the joins over an existing output) and, on
# the disk, `sync` runs (untimed) before each command so that one command's
# write-back does not land in the next one's time.
set -euo pipefail

runs=${1:-7}
[[ $runs =~ ^[1-9][0-9]*$ ]] || {
    echo "usage: bench/run.sh [RUNS]" >&2
    exit 1
}
[[ -z ${BENCH_RAW:-} ]] || BENCH_RAW=$(realpath -m "$BENCH_RAW")
repo=$(cd "$(dirname "$0")/.." && pwd)

die() {
    echo "bench: $*" >&2
    exit 1
}

((BASH_VERSINFO[0] >= 5)) || die "needs bash 5 or later"
command -v strace >/dev/null || die "needs strace: apt-get install strace"
for tool in split cat cp cmp head awk sort df stat; do
    command -v "$tool" >/dev/null || die "needs $tool (GNU coreutils)"
done
split --version 2>/dev/null | grep -q GNU || die "needs GNU split (coreutils)"
command -v cmake >/dev/null || die "needs cmake and g++ (for the programs in bench/)"

# A Release build of the product's binary in folder $1, with extra configure
# arguments after it; prints the binary's path.
build_dorvane() {
    local dir=$1
    shift
    cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target dorvane >/dev/null
    echo "$dir/dorvane"
}

# The cache value $2 of the CMake build folder $1, or nothing.
cache_value() {
    [[ -f $1/CMakeCache.txt ]] && awk -F= -v k="$2" '$1 ~ "^" k ":" { print $2 }' "$1/CMakeCache.txt"
}

compiler=""
harden=ON
if [[ -z ${DORVANE:-} ]]; then
    echo "Building $repo/build-bench (Release)..."
    DORVANE=$(build_dorvane "$repo/build-bench")
    compiler=$(cache_value "$repo/build-bench" CMAKE_CXX_COMPILER)
    harden=$(cache_value "$repo/build-bench" DORVANE_HARDEN)
    harden=${harden:-absent}
fi
DORVANE=$(realpath "$DORVANE")
[[ -x $DORVANE ]] || die "no program at $DORVANE"
if [[ ${BENCH_UNHARDENED:-0} == 1 ]]; then
    grep -q 'option(DORVANE_HARDEN' "$repo/CMakeLists.txt" ||
        die "BENCH_UNHARDENED: this tree has no DORVANE_HARDEN option"
    echo "Building $repo/build-bench-unhardened (Release, DORVANE_HARDEN=OFF)..."
    DORVANE_B=$(build_dorvane "$repo/build-bench-unhardened" -DDORVANE_HARDEN=OFF)
fi
if [[ -n ${DORVANE_B:-} ]]; then
    DORVANE_B=$(realpath "$DORVANE_B")
    [[ -x $DORVANE_B ]] || die "no program at $DORVANE_B"
fi

# The programs in bench/: the compiler of the product's build, Release flags,
# the product's hardening unless the product's build has it off.
echo "Building bench/timed and bench/shifted_copy (Release)..."
tool_args=(-DCMAKE_BUILD_TYPE=Release)
[[ -z $compiler ]] || tool_args+=(-DCMAKE_CXX_COMPILER="$compiler")
[[ $harden != OFF ]] || tool_args+=(-DDORVANE_HARDEN=OFF)
cmake -S "$repo/bench" -B "$repo/build-bench/tools" "${tool_args[@]}" >/dev/null
cmake --build "$repo/build-bench/tools" >/dev/null
TIMED=$repo/build-bench/tools/timed
FLOOR=$repo/build-bench/tools/shifted_copy

big_bytes=$((512 * 1024 * 1024))
small_bytes=$((32 * 1024 * 1024))
# The small inputs of the call counts: the same last part, fewer whole ones.
big_tiny_bytes=$((big_bytes - 15 * 32000 * 1024))
small_tiny_bytes=$((small_bytes - 32766 * 1024))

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
        mount -t tmpfs -o size=5g tmpfs "$location" || die "cannot mount a tmpfs on $location"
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

work=$(mktemp -d)
made+=("$work")
results=$work/results # "where label wall cpu KiB", one line a timed run
calls=$work/calls     # strace -c summaries, one file a command and input
summary=$work/summary
mkdir "$calls"
: >"$results"
: >"$summary"

# mode: count (under strace -c), warm (the warm-up), record (timed and kept).
mode=warm
input=full # count mode: which input the commands read (full or tiny)
console=0  # count mode: 1 to count Dorvane's calls on its standard output only

# Runs one command with its standard output sent to $2 (created or emptied).
# In record mode it appends "where label wall-seconds cpu-seconds peak-KiB",
# measured by bench/timed, to the results. In count mode the command runs
# under strace -c instead.
run() {
    local label=$1 out=$2
    shift 2
    if [[ $mode == count && $console == 1 ]]; then
        # Dorvane's calls on its standard output only (progress text), which
        # goes to a file of its own for -P to tell apart; the peers print nothing.
        if [[ $label == *_dorvane ]]; then
            # shellcheck disable=SC2094 # -P names the file, strace does not read it
            strace -c -P "$calls/stdout" -o "$calls/$input.$label.console" "$@" >"$calls/stdout" \
                </dev/null || die "$label failed: $*"
        fi
        return
    elif [[ $mode == count ]]; then
        strace -c -o "$calls/$input.$label" "$@" >"$out" </dev/null || die "$label failed: $*"
        return
    fi
    "$TIMED" "$work/time" -o "$out" -- "$@" || die "$label failed: $*"
    if [[ $mode == record ]]; then
        echo "$kind $label $(cat "$work/time")" >>"$results"
    fi
}

# Before a command: its output made new (removed, or a folder emptied) or
# checked to be there, and on the disk earlier writes flushed.
flush() {
    if [[ $kind == disk ]]; then
        sync
    fi
}
new_folder() {
    rm -rf "$1"
    mkdir "$1"
    flush
}
new_file() {
    rm -f "$1"
    flush
}
old_file() {
    [[ -f $1 ]] || die "no output $1 to join over"
    flush
}

# cat of the parts in folder $3 into $2 (names expanded before the timing).
cat_parts() {
    local names=("$3"/x*)
    run "$1" "$2" cat "${names[@]}"
}

# In the warm-up, an output of the floor or of cp must be the big file; the
# outputs are removed after each of these (untimed) to save room.
check_copy() {
    if [[ $mode == warm ]]; then
        cmp src/big.bin "$1" || die "$1 differs from src/big.bin"
    fi
    rm -f "$1"
}

# The commands of each workload, run from inside the location's folder (or,
# in count mode, its folder of small inputs).
d_big() { new_folder dv; run big_d_dorvane /dev/null "$DORVANE" d src/big.bin 32000 dv/; }
split_big() { new_folder sp; run big_d_peer /dev/null split -b 32000k src/big.bin sp/x; }
a_big() { new_file out/big.bin; run big_a_dorvane /dev/null "$DORVANE" a dv/big.001 out/; }
cat_big() { new_file out/cat.bin; cat_parts big_a_peer out/cat.bin sp; }
a_big_b() { new_file out/big.bin; run big_a_b /dev/null "$DORVANE_B" a dv/big.001 out/; }
ae_big() { old_file out/big.bin; run big_ae_dorvane /dev/null "$DORVANE" a dv/big.001 out/; }
cate_big() { old_file out/cat.bin; cat_parts big_ae_peer out/cat.bin sp; }
ae_big_b() { old_file out/big.bin; run big_ae_b /dev/null "$DORVANE_B" a dv/big.001 out/; }
# floor_copy LABEL MODE [CHUNK_KIB]: one run of the shifted copy, checked.
floor_copy() {
    new_file out/floor.bin
    run "$1" /dev/null "$FLOOR" "$2" src/shifted.bin out/floor.bin "${@:3}"
    check_copy out/floor.bin
}
floor_kernel() { floor_copy floor_kernel kernel; }
floor_kernel_mib() { floor_copy floor_kernel_mib kernel 1024; }
floor_buffer() { floor_copy floor_buffer buffer; }
cp_big() {
    new_file out/cp.bin
    run big_cp /dev/null cp src/big.bin out/cp.bin
    check_copy out/cp.bin
}
d_small() { new_folder dvs; run small_d_dorvane /dev/null "$DORVANE" d src/small.bin 1 dvs/; }
split_small() { new_folder sps; run small_d_peer /dev/null split -b 1k src/small.bin sps/x; }
a_small() { new_file out/small.bin; run small_a_dorvane /dev/null "$DORVANE" a dvs/small.001 out/; }
cat_small() { new_file out/cats.bin; cat_parts small_a_peer out/cats.bin sps; }
a_small_b() { new_file out/small.bin; run small_a_b /dev/null "$DORVANE_B" a dvs/small.001 out/; }
ae_small() { old_file out/small.bin; run small_ae_dorvane /dev/null "$DORVANE" a dvs/small.001 out/; }
cate_small() { old_file out/cats.bin; cat_parts small_ae_peer out/cats.bin sps; }
ae_small_b() { old_file out/small.bin; run small_ae_b /dev/null "$DORVANE_B" a dvs/small.001 out/; }

# Round $1 runs Dorvane ($2), the peer ($3) but when counting Dorvane's calls
# on its standard output, and, when there is a second binary and the mode is
# not count, that one ($4): in this order in even rounds, in the reverse order
# in odd ones.
in_turn() {
    local fns=("$2")
    [[ $mode == count && $console == 1 ]] || fns+=("$3")
    [[ -z $4 || -z ${DORVANE_B:-} || $mode == count ]] || fns+=("$4")
    if (($1 % 2)); then
        local i
        for ((i = ${#fns[@]} - 1; i >= 0; i--)); do "${fns[i]}"; done
    else
        local fn
        for fn in "${fns[@]}"; do "$fn"; done
    fi
}

# One round. Splits come before the joins that read their parts, and a join
# into a new output before the join over it.
round() {
    in_turn "$1" d_big split_big ""
    in_turn "$1" a_big cat_big a_big_b
    if [[ $mode != count ]]; then
        if (($1 % 2)); then
            floor_buffer; floor_kernel_mib; floor_kernel
        else
            floor_kernel; floor_kernel_mib; floor_buffer
        fi
    fi
    in_turn "$1" ae_big cate_big ae_big_b
    if [[ $mode != count ]]; then
        cp_big
    fi
    in_turn "$1" d_small split_small ""
    in_turn "$1" a_small cat_small a_small_b
    in_turn "$1" ae_small cate_small ae_small_b
}

# --- system calls a part

declare -A part_count # "input.folder" -> number of parts in it
declare -A per_part   # label -> calls a part
counted=0

count_parts() {
    local folder
    for folder in dv sp dvs sps; do
        part_count[$input.$folder]=$(find "$folder" -mindepth 1 | wc -l)
    done
}

count_calls() {
    echo "counting system calls (strace -c)..."
    mode=count
    mkdir tiny tiny/src tiny/out
    head -c "$big_tiny_bytes" src/big.bin >tiny/src/big.bin
    head -c "$small_tiny_bytes" src/small.bin >tiny/src/small.bin
    for console in 0 1; do
        input=full
        round 0
        count_parts
        cd tiny
        input=tiny
        round 0
        count_parts
        cd ..
    done
    console=0
    rm -rf tiny
    calls_table >"$work/calls.txt"
}

# The calls a part of command $1, whose parts are in folder $2: the total and
# the calls by name, largest first ("total name n name n ..."). With a third
# argument "console", those on Dorvane's standard output only.
calls_a_part() {
    local full=${part_count[full.$2]} tiny=${part_count[tiny.$2]} suffix=${3:+.$3}
    local delta=$((full - tiny))
    ((delta > 0)) || die "no more parts in the full input than in the small one ($2)"
    awk -v d="$delta" '
        FNR == 1 { file++ }
        $1 ~ /^[0-9.]+$/ && NF >= 5 { n[file, $NF] = $4; names[$NF] = 1 }
        END {
            for (name in names) {
                v = (n[2, name] - n[1, name]) / d
                if (name == "total" || v >= 0.005 || v <= -0.005)
                    printf "%s %.2f\n", name, v
            }
        }' "$calls/tiny.$1$suffix" "$calls/full.$1$suffix" |
        sort -k2,2gr | awk '$1 == "total" { t = $2; next } { s = s " " $1 " " $2 } END { print t s }'
}

calls_line() { # workload, Dorvane's label and folder, the peer's label and folder
    local d p c files
    read -r d <<<"$(calls_a_part "$2" "$3")"
    read -r p <<<"$(calls_a_part "$4" "$5")"
    read -r c <<<"$(calls_a_part "$2" "$3" console)"
    files=$(awk -v d="${d%% *}" -v c="${c%% *}" 'BEGIN { printf "%.2f", d - c }')
    per_part[$2]=$files
    per_part[$2.all]=${d%% *}
    per_part[$4]=${p%% *}
    printf '%-36s %7s %7s %7s   %s\n' "$1" "$files" "${c%% *}" "${p%% *}" "Dorvane:${d#* }"
    printf '%-36s %7s %7s %7s   %s\n' "" "" "" "" "peer:${p#* }"
}

calls_table() {
    echo
    echo "== system calls a part (strace -c): what one more part costs, start-up cancelled"
    echo "D files = Dorvane's calls but those on its standard output; D text = those (its"
    echo "progress lines, buffered by stdio when standard output is not a terminal)"
    printf '%-36s %7s %7s %7s   %s\n' workload "D files" "D text" peer "all calls a part by name"
    calls_line "d 512 MiB, 32000 Kb / split" big_d_dorvane dv big_d_peer sp
    calls_line "a 17 parts, new output / cat" big_a_dorvane dv big_a_peer sp
    calls_line "a 17 parts, existing output / cat" big_ae_dorvane dv big_ae_peer sp
    calls_line "d 32 MiB, 1 Kb / split" small_d_dorvane dvs small_d_peer sps
    calls_line "a 32769 parts, new output / cat" small_a_dorvane dvs small_a_peer sps
    calls_line "a 32769 parts, existing output / cat" small_ae_dorvane dvs small_ae_peer sps
    echo "(parts, benchmark input vs small input: big ${part_count[full.dv]} vs ${part_count[tiny.dv]}," \
        "split's ${part_count[full.sp]} vs ${part_count[tiny.sp]}; small ${part_count[full.dvs]} vs" \
        "${part_count[tiny.dvs]}, split's ${part_count[full.sps]} vs ${part_count[tiny.sps]})"
}

# --- timings

median() { # where label column -> median of that column (3 wall, 4 CPU seconds)
    awk -v k="$1" -v l="$2" -v c="$3" '$1 == k && $2 == l { print $c }' "$results" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
peak() { # where label -> largest peak resident set in KiB
    awk -v k="$1" -v l="$2" '$1 == k && $2 == l && $5 > m { m = $5 } END { print m + 0 }' "$results"
}
ratio() { # where label-a label-b -> wall median ratio a / b
    awk -v a="$(median "$1" "$2" 3)" -v b="$(median "$1" "$3" 3)" 'BEGIN { printf "%.3f", a / b }'
}
# The floor's label in location $1: the fastest of the copies.
floor_of() {
    local label
    for label in floor_kernel floor_kernel_mib floor_buffer; do
        echo "$(median "$1" "$label" 3) $label"
    done | sort -g | awk 'NR == 1 { print $2 }'
}

# One line of the table: workload, Dorvane's label, the peer's label.
line() {
    awk -v k="$kind" -v n="$1" -v dw="$(median "$kind" "$2" 3)" -v pw="$(median "$kind" "$3" 3)" \
        -v dc="$(median "$kind" "$2" 4)" -v pc="$(median "$kind" "$3" 4)" -v m="$(peak "$kind" "$2")" '
        BEGIN {
            printf "%-6s %-36s %7.3f %7.3f %6.2f %7.3f %7.3f %6.2f %7.1f MiB\n",
                k, n, dw, pw, dw / pw, dc, pc, dc / pc, m / 1024
        }'
}

report() {
    local floor
    floor=$(floor_of "$kind")
    printf '\n%-6s %-36s %7s %7s %6s %7s %7s %6s %11s\n' where workload \
        "wall D" "wall P" ratio "cpu D" "cpu P" ratio "D peak RSS"
    line "d 512 MiB, 32000 Kb / split" big_d_dorvane big_d_peer
    line "a 17 parts, new output / cat" big_a_dorvane big_a_peer
    line "a 17 parts, existing output / cat" big_ae_dorvane big_ae_peer
    line "d 32 MiB, 1 Kb / split" small_d_dorvane small_d_peer
    line "a 32769 parts, new output / cat" small_a_dorvane small_a_peer
    line "a 32769 parts, existing output / cat" small_ae_dorvane small_ae_peer
    line "d 512 MiB / cp" big_d_dorvane big_cp
    line "a 17 parts, new output / cp" big_a_dorvane big_cp
    line "a 17 parts, new output / floor" big_a_dorvane "$floor"
    awk -v k="$kind" -v a="$(median "$kind" floor_kernel 3)" -v m="$(median "$kind" floor_kernel_mib 3)" \
        -v b="$(median "$kind" floor_buffer 3)" -v f="$floor" 'BEGIN {
            printf "%-6s floor: copy_file_range 1 GiB a call %.3f s, 1 MiB a call %.3f s, read/write %.3f s: %s kept\n",
                k, a, m, b, f == "floor_kernel" ? "copy_file_range, 1 GiB" : f == "floor_kernel_mib" ? "copy_file_range, 1 MiB" : "read/write"
        }'
    if [[ -n ${DORVANE_B:-} ]]; then
        line "B / D: a 17 parts, new output" big_a_b big_a_dorvane
        line "B / D: a 17 parts, existing output" big_ae_b big_ae_dorvane
        line "B / D: a 32769 parts, new output" small_a_b small_a_dorvane
        line "B / D: a 32769 parts, existing output" small_ae_b small_ae_dorvane
    fi
}

# --- targets

verdict() { # text, value, limit -> one line, "holds" when value <= limit
    awk -v t="$1" -v v="$2" -v l="$3" 'BEGIN {
        printf "%-58s %8s <= %-5s %s\n", t, v, l, (v + 0 <= l + 0 ? "holds" : "FAILS")
    }'
}

targets() {
    echo
    echo "== targets"
    if [[ -n ${per_part[small_d_dorvane]:-} ]]; then
        verdict "calls a part on files, d in 1 Kb parts" "${per_part[small_d_dorvane]}" 5
        verdict "calls a part on files, a of 1 Kb parts, new output" "${per_part[small_a_dorvane]}" 4
        verdict "calls a part on files, a of 1 Kb parts, existing output" \
            "${per_part[small_ae_dorvane]}" 5
        echo "  (with the progress text: d ${per_part[small_d_dorvane.all]}," \
            "a new ${per_part[small_a_dorvane.all]}, a existing ${per_part[small_ae_dorvane.all]})"
    fi
    local where
    for where in tmpfs disk; do
        grep -q "^$where " "$results" || continue
        if [[ $where == tmpfs ]]; then
            verdict "wall ratio, tmpfs: d 32 MiB in 1 Kb parts / split" \
                "$(ratio tmpfs small_d_dorvane small_d_peer)" 1.00
            verdict "wall ratio, tmpfs: a 32769 parts, new output / cat" \
                "$(ratio tmpfs small_a_dorvane small_a_peer)" 1.00
            verdict "wall ratio, tmpfs: a 32769 parts, existing output / cat" \
                "$(ratio tmpfs small_ae_dorvane small_ae_peer)" 1.00
        fi
        verdict "wall ratio, $where: a 17 parts, new output / floor" \
            "$(ratio "$where" big_a_dorvane "$(floor_of "$where")")" 1.05
    done
    local most
    most=$(awk '$2 ~ /_dorvane$/ && $5 > m { m = $5 } END { printf "%.1f", m / 1024 }' "$results")
    verdict "peak memory of Dorvane, MiB" "$most" 4
}

# --- cross-check

hyperfine_median() { # json file -> median seconds
    awk -F: '/"median"/ { gsub(/[ ,]/, "", $2); print $2; exit }' "$1"
}

cross_check() {
    echo "cross-check with hyperfine..."
    local hf=(hyperfine --style none --warmup 1 --runs "$runs")
    "${hf[@]}" -N --export-json "$work/hf_d.json" "$DORVANE a dvs/small.001 out/" >/dev/null
    "${hf[@]}" --export-json "$work/hf_p.json" "cat sps/x* > out/cats.bin" >/dev/null
    "${hf[@]}" --export-json "$work/hf_g.json" "echo sps/x* > /dev/null" >/dev/null
    {
        echo
        echo "== cross-check, tmpfs: a 32769 parts, existing output; medians of $runs runs, seconds"
        awk -v hd="$(hyperfine_median "$work/hf_d.json")" -v hp="$(hyperfine_median "$work/hf_p.json")" \
            -v hg="$(hyperfine_median "$work/hf_g.json")" \
            -v bd="$(median tmpfs small_ae_dorvane 3)" -v bp="$(median tmpfs small_ae_peer 3)" 'BEGIN {
            printf "%-46s %8s %8s\n", "", "harness", "hyperfine"
            printf "%-46s %8.3f %8.3f\n", "dorvane a (hyperfine: no shell)", bd, hd
            printf "%-46s %8.3f %8.3f\n", "cat > existing (hyperfine: sh, glob inside)", bp, hp
            printf "%-46s %8s %8.3f\n", "sh expanding sps/x* alone", "-", hg
            printf "%-46s %8.3f %8.3f\n", "cat less the expansion", bp, hp - hg
            printf "%-46s %8.2f %8.2f\n", "ratio Dorvane / cat (glob removed)", bd / bp, hd / (hp - hg)
        }'
    } >>"$summary"
}

# --- one location

bench_in() {
    kind=$1
    here=$2
    cd "$here"
    echo
    echo "== $kind: $here ($(stat -f -c %T .), $(df -h --output=avail . | tail -n 1 | tr -d ' ') free)"
    mkdir src out
    head -c "$big_bytes" /dev/urandom >src/big.bin
    head -c "$small_bytes" /dev/urandom >src/small.bin
    { printf 'DORVANE!' && cat src/big.bin; } >src/shifted.bin
    if ((!counted)); then
        count_calls
        counted=1
    fi
    mode=warm
    echo "warm-up round..."
    round 0
    # The rebuilt files must match their sources, or the timings mean nothing.
    local file
    for file in big.bin cat.bin; do
        cmp src/big.bin "out/$file" || die "out/$file differs from its source"
    done
    for file in small.bin cats.bin; do
        cmp src/small.bin "out/$file" || die "out/$file differs from its source"
    done
    mode=record
    local r
    for ((r = 1; r <= runs; r++)); do
        echo "round $r of $runs..."
        round "$r"
    done
    report | tee -a "$summary"
    if [[ $kind == tmpfs && ${BENCH_HYPERFINE:-1} != 0 ]]; then
        if command -v hyperfine >/dev/null; then
            cross_check
        else
            echo "bench: hyperfine not installed (apt-get install hyperfine): no cross-check" >&2
        fi
    fi
    cd /
    rm -rf "${here:?}"/*
}

hardening="DORVANE_HARDEN=$harden"
[[ $harden != absent ]] || hardening="no DORVANE_HARDEN option in this tree"
[[ -n $compiler ]] || hardening="given with DORVANE="
echo "Dorvane benchmark, $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(nproc) cores, $(free -h | awk '/^Mem:/ { print $2 }') memory, $(uname -srm)," \
    "$(split --version | head -n 1), load $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo "binary: $DORVANE ($hardening; fortified calls: $(nm -D "$DORVANE" 2>/dev/null | grep -c '_chk@' || true))"
[[ -z ${DORVANE_B:-} ]] || echo "binary B: $DORVANE_B (fortified calls: $(nm -D "$DORVANE_B" 2>/dev/null | grep -c '_chk@' || true))"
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
[[ -z ${BENCH_RAW:-} ]] || cat "$results" >>"$BENCH_RAW"
echo
echo "== summary (load $(cut -d ' ' -f 1-3 /proc/loadavg))"
[[ ! -f $work/calls.txt ]] || cat "$work/calls.txt"
cat "$summary"
targets
