#!/usr/bin/env bash
# Times Dorvane against GNU split and cat, and its join against the floor of
# any join (a plain copy shifted by part 1's 8-byte header) and against cp, on
# a tmpfs folder and on the disk; counts the system calls a part with strace;
# prints the ratios with their spread, Dorvane's peak memory, and which of the
# speed targets hold.
#
#   bench/run.sh [RUNS]        RUNS timed rounds on the tmpfs after a warm-up round
#                              (default 5), and BENCH_DISK_RUNS (default 3) on the disk
#
# It takes about 10 minutes on 2 cores, most of it on the disk: there each
# round removes and flushes 32,769-file folders, untimed.
#
# The timing is hyperfine's (Debian package `hyperfine`): each command of a
# workload is one hyperfine command, run once a round; the set-up before it
# (removing the previous output, and on the disk a flush of the file system)
# is its --prepare, untimed; the figures come from --export-json.
# The commands of a workload alternate: each round is one hyperfine call with
# all of them, in the reverse order every other round, so that neither tool
# always runs first, or always right after the other. Every command runs
# through hyperfine's shell, whose own start-up hyperfine measures and takes
# off, so both tools are timed as a user types them: `cat sp/x* > out` counts
# the shell's expansion of the part names (Dorvane too finds its parts
# itself); that expansion alone is timed as well and shown.
#
# On the disk a write is not done when the program ends: the kernel writes the
# data back later, into whatever runs next. So on the disk every command that
# writes ends with `sync -f .` (the file system of the folder, flushed) inside
# the timed command, for Dorvane and the peer alike: the time is that of the
# data on the medium.
#
# Workloads:
#   big d      dorvane d of a 512 MiB random file in 32000 Kb parts  /  split -b 32000k
#   big a      dorvane a of those 17 parts into a new output          /  cat of split's parts,
#              the shifted copy (bench/shifted_copy: kernel copy 1 GiB and 1 MiB a call,
#              read/write; the fastest is the floor) and cp of the whole file
#   big a ex   the same join over the output the last one left        /  cat over its output
#   small d    dorvane d of a 32 MiB random file in 1 Kb parts        /  split -b 1k
#   small a    dorvane a of those 32,769 parts into a new output      /  cat of split's parts
#   small a ex the same over the output the last join left            /  cat over its output
#
# System calls a part: in the first location, every split and join runs once
# under `strace -c` on the benchmark input and once on a small input with the
# same last part and fewer whole parts; the difference of the two counts over
# the difference of the part counts is what one more part costs, start-up
# cancelled. Dorvane's calls on its standard output (its progress lines) are
# counted apart with `strace -c -P`. Peak memory: each Dorvane command once
# under /usr/bin/time (Debian package `time`), when it is there.
#
# CPU: beside each wall time, the user + system time of the timed command as
# the kernel counts it for the command's processes (the program, the shell's
# expansion, `sync -f`), hyperfine's shell start-up taken off. Writeback is
# counted unevenly: Dorvane hands finished data to writeback with
# sync_file_range, which starts it in the process's own context, work that for
# split and cat falls to the kernel's flusher threads and is counted for no
# command. On the disk Dorvane's CPU therefore includes writeback that the
# peers' does not; the wall time is the comparison.
#
# Targets, printed last, each a PASS or FAIL line: calls a part with 1 Kb
# parts, d <= 5, a into a new output <= 4, over an existing one <= 5; on the
# tmpfs the 1 Kb split and join into a new output at most 1.00 of split and
# cat; the 1 Kb join over an existing output at most 1.00 of cat in each
# location; on the disk (data on the medium) the big split at most 1.00 of
# split and the big join into a new output at most 1.00 of cat; the big join
# into a new output within 1.05 of the floor in each location; Dorvane's peak
# memory <= 4 MiB.
#
# Load: a run is recorded only on a machine otherwise idle. The 1-minute load
# average must be at most BENCH_MAX_LOAD a core when the timing starts (after
# the build, whose own load it waits up to BENCH_SETTLE seconds to see fall),
# and at most that plus 1 (the run's own command) after every round and at the
# end. Otherwise the run is refused: it says why, stops, writes no results file
# and exits with status 2. With --force (or BENCH_FORCE=1) it goes on and the
# results file is named and marked "under load". The log shows the load when
# the script started, when the timing started, the highest seen after a round
# and at the end, and the number of cores.
#
# Results: the whole log, as printed, is written to
# bench/results/YYYY-MM-DD-HHMM.txt (UTC of the start) when the run ends.
#
# Needs: bash 5, hyperfine, strace, GNU coreutils, cmake and g++, and about
# 4 GiB free in each folder used.
#
#   bench/run.sh [--force] [RUNS]
#
# Environment:
#   DORVANE=path    the binary to time (default: a Release build of this tree in build-bench)
#   BENCH_TMPFS=dir a folder on a tmpfs (default: a tmpfs mounted for the run
#                   when root, else a folder in /dev/shm)
#   BENCH_DISK=dir  a folder on a real disk (default: a folder in /var/tmp)
#   BENCH_ONLY=tmpfs|disk   run one location only
#   BENCH_DISK_RUNS=n       timed rounds on the disk (default 3); the disk has a
#                   warm-up round of its own only when it is the only location
#   BENCH_MAX_LOAD=x        the highest 1-minute load average a core at the
#                   start (default 0.5; during the run, that times the cores, plus 1)
#   BENCH_SETTLE=s  seconds to wait for the load to fall under the limit
#                   before the timing starts (default 60)
#   BENCH_FORCE=1   as --force: keep a run made under load, marked as such
#   BENCH_RESULTS=dir|none  where the log is written (default bench/results);
#                   none writes no file (a trial of the script itself)
set -euo pipefail

force=${BENCH_FORCE:-0}
[[ $force == 1 ]] || force=0
if [[ ${1:-} == --force ]]; then
    force=1
    shift
fi
runs=${1:-5}
[[ $runs =~ ^[1-9][0-9]*$ && $# -le 1 ]] || {
    echo "usage: bench/run.sh [--force] [RUNS]" >&2
    exit 1
}
repo=$(cd "$(dirname "$0")/.." && pwd)
# A path as the log shows it: relative to the project when inside it, so that
# the log names no folder of the machine it was made on.
shown() {
    case $1 in
    "$repo"/*) echo "${1#"$repo"/}" ;;
    *) echo "$1" ;;
    esac
}

die() {
    echo "bench: $*" >&2
    exit 1
}

((BASH_VERSINFO[0] >= 5)) || die "needs bash 5 or later"
command -v hyperfine >/dev/null || die "needs hyperfine: apt-get install hyperfine"
command -v strace >/dev/null || die "needs strace: apt-get install strace"
split --version 2>/dev/null | grep -q GNU || die "needs GNU split (coreutils)"
command -v cmake >/dev/null || die "needs cmake and g++ (for the program in bench/)"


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
    for dir in "${made[@]}"; do rm -rf "$dir"; done
    if [[ -n $mounted ]]; then umount "$mounted" && rmdir "$mounted"; fi
}
trap cleanup EXIT

fresh_folder() { # a new folder in $1, removed at the end, into $location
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
results=$work/results # "where label round wall cpu", one line a timed run
calls=$work/calls     # strace -c summaries, one file a command and input
summary=$work/summary
mkdir "$calls"
: >"$results"
: >"$summary"

# --- the log, and the machine's load

results_dir=${BENCH_RESULTS:-$repo/bench/results}
started=$(date -u +%s)
# Everything printed goes to the log as well; the log becomes the results
# file only when the run ends and is not refused.
log=$work/log
exec 3>&1 4>&2
exec > >(tee "$log") 2>&1
tee_pid=$!

load1() { cut -d ' ' -f 1 /proc/loadavg; }
load() { cut -d ' ' -f 1-3 /proc/loadavg; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }
cores=$(nproc)
max_load=${BENCH_MAX_LOAD:-0.5}
[[ $max_load =~ ^[0-9]+([.][0-9]+)?$ ]] || die "BENCH_MAX_LOAD is a load a core, such as 0.5, not '$max_load'"
settle=${BENCH_SETTLE:-60}
[[ $settle =~ ^[0-9]+$ ]] || die "BENCH_SETTLE is a number of seconds, not '$settle'"
# While the run goes on, its own command keeps about one task running or
# waiting for the disk, which the load average counts too.
start_limit=$(awk -v m="$max_load" -v c="$cores" 'BEGIN { printf "%.2f", m * c }')
run_limit=$(awk -v l="$start_limit" 'BEGIN { printf "%.2f", l + 1 }')
first_load=$(load1)
highest_load=0
under_load="" # why the run counts as made under load, when it does

# under_load_now WHY: refuses the run, or with --force marks it and goes on.
under_load_now() {
    if ((!force)); then
        echo
        echo "bench: REFUSED: $1; the machine is not idle enough to time."
        echo "bench: no results written. Run again on an idle machine, or with --force" \
            "(BENCH_FORCE=1) to keep the run marked as under load."
        exit 2
    fi
    [[ -n $under_load ]] || echo "bench: UNDER LOAD: $1; going on (--force), the run is marked as under load"
    under_load=${under_load:-$1}
}

# check_load WHEN: the 1-minute load average now, against the run's limit.
check_load() {
    local now
    now=$(load1)
    above "$now" "$highest_load" && highest_load=$now
    above "$now" "$run_limit" &&
        under_load_now "1-minute load average $now $1, above $run_limit ($max_load a core x $cores cores, plus 1 for the run)"
    return 0
}

# settle_load: waits up to $settle seconds for the 1-minute load average to
# fall to the starting limit (the build's own load decays in about a minute).
settle_load() {
    local waited=0 now
    now=$(load1)
    while above "$now" "$start_limit" && ((waited < settle)); do
        ((waited > 0)) || echo "Waiting up to $settle s for the load average ($now) to fall to $start_limit..."
        sleep 5
        waited=$((waited + 5))
        now=$(load1)
    done
    timing_load=$now
    above "$now" "$start_limit" &&
        under_load_now "1-minute load average $now when the timing starts ($first_load when the script started), above $start_limit ($max_load a core x $cores cores)"
    return 0
}

if [[ -z ${DORVANE:-} ]]; then
    echo "Building build-bench (Release)..."
    cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$repo/build-bench" -j2 --target dorvane >/dev/null
    DORVANE=$repo/build-bench/dorvane
fi
DORVANE=$(realpath "$DORVANE")
[[ -x $DORVANE ]] || die "no program at $(shown "$DORVANE")"
echo "Building bench/shifted_copy (Release)..."
cmake -S "$repo/bench" -B "$repo/build-bench/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$repo/build-bench/tools" >/dev/null
FLOOR=$repo/build-bench/tools/shifted_copy
D=$(printf %q "$DORVANE")
F=$(printf %q "$FLOOR")

# --- the workloads
#
# Each command is a label, its set-up and the command, as shell text run from
# the location's folder. `w` is the location's own ending of a command that
# writes: a flush of the file system on the disk, nothing on the tmpfs.
define_commands() {
    local w=""
    [[ $kind == disk ]] && w=" && sync -f ."
    local s=""
    [[ $kind == disk ]] && s=" && sync -f ."
    big_d=(
        big_d_dorvane "rm -rf dv && mkdir dv$s" "$D d src/big.bin 32000 dv/$w"
        big_d_peer "rm -rf sp && mkdir sp$s" "split -b 32000k src/big.bin sp/x$w"
    )
    big_a=(
        big_a_dorvane "rm -f out/big.bin$s" "$D a dv/big.001 out/$w"
        big_a_peer "rm -f out/cat.bin$s" "cat sp/x* > out/cat.bin$w"
        floor_kernel "rm -f out/copy.bin$s" "$F kernel src/shifted.bin out/copy.bin$w"
        floor_kernel_mib "rm -f out/copy.bin$s" "$F kernel src/shifted.bin out/copy.bin 1024$w"
        floor_buffer "rm -f out/copy.bin$s" "$F buffer src/shifted.bin out/copy.bin$w"
        big_cp "rm -f out/copy.bin$s" "cp src/big.bin out/copy.bin$w"
    )
    big_ae=(
        big_ae_dorvane "test -f out/big.bin$s" "$D a dv/big.001 out/$w"
        big_ae_peer "test -f out/cat.bin$s" "cat sp/x* > out/cat.bin$w"
    )
    small_d=(
        small_d_dorvane "rm -rf dvs && mkdir dvs$s" "$D d src/small.bin 1 dvs/$w"
        small_d_peer "rm -rf sps && mkdir sps$s" "split -b 1k src/small.bin sps/x$w"
    )
    small_a=(
        small_a_dorvane "rm -f out/small.bin$s" "$D a dvs/small.001 out/$w"
        small_a_peer "rm -f out/cats.bin$s" "cat sps/x* > out/cats.bin$w"
        small_glob "true" "echo sps/x* > /dev/null"
    )
    small_ae=(
        small_ae_dorvane "test -f out/small.bin$s" "$D a dvs/small.001 out/$w"
        small_ae_peer "test -f out/cats.bin$s" "cat sps/x* > out/cats.bin$w"
    )
    workloads=(big_d big_a big_ae small_d small_a small_ae)
}

# time_round ROUND WORKLOAD: one hyperfine call with every command of the
# workload, once each, in the listed order in even rounds and reversed in odd
# ones; round 0 is the warm-up and is not kept.
time_round() {
    local round=$1
    local -n list=$2
    local n=$((${#list[@]} / 3)) i j args=()
    for ((j = 0; j < n; j++)); do
        i=$j
        ((round % 2 == 0)) || i=$((n - 1 - j))
        args+=(--prepare "${list[3 * i + 1]}" -n "${list[3 * i]}" "${list[3 * i + 2]}")
    done
    hyperfine --style none --runs 1 --export-json "$work/round.json" "${args[@]}" >/dev/null ||
        die "hyperfine failed on $2 in round $round"
    ((round > 0)) || return 0
    # The JSON's results: "command" (the name given), then "median", "user",
    # "system", one line each.
    awk -v k="$kind" -v r="$round" '
        /"command":/ { sub(/.*"command": "/, ""); sub(/",$/, ""); c = $0 }
        /"median":/ { gsub(/[ ,]/, ""); split($0, a, ":"); w = a[2] }
        /"user":/ { gsub(/[ ,]/, ""); split($0, a, ":"); u = a[2] }
        /"system":/ { gsub(/[ ,]/, ""); split($0, a, ":"); print k, c, r, w, u + a[2] }
    ' "$work/round.json" >>"$results"
}

# --- system calls a part, and peak memory

declare -A part_count # "input.folder" -> number of parts in it
declare -A per_part   # label -> calls a part

# count_all INPUT: every split and join once under strace -c, from the
# current folder (full input, or the small one in tiny/).
count_all() {
    local input=$1 name i
    for name in big_d big_a big_ae small_d small_a small_ae; do
        local -n list=$name
        for ((i = 0; i < ${#list[@]}; i += 3)); do
            local label=${list[i]} command=${list[i + 2]}
            [[ $label == *_dorvane || $label == *_peer ]] || continue
            eval "${list[i + 1]}"
            eval "strace -c -o $calls/$input.$label $command" </dev/null >/dev/null ||
                die "$label failed"
            if [[ $label == *_dorvane ]]; then
                # Its calls on its standard output alone, which -P tells apart.
                eval "${list[i + 1]}"
                eval "strace -c -P $calls/stdout -o $calls/$input.$label.console $command" \
                    </dev/null >"$calls/stdout" || die "$label failed"
            fi
        done
    done
    local folder
    for folder in dv sp dvs sps; do
        part_count[$input.$folder]=$(find "$folder" -mindepth 1 | wc -l)
    done
}

count_calls() {
    echo "counting system calls (strace -c)..."
    mkdir -p tiny/src tiny/out
    head -c "$big_tiny_bytes" src/big.bin >tiny/src/big.bin
    head -c "$small_tiny_bytes" src/small.bin >tiny/src/small.bin
    count_all full
    cd tiny
    count_all tiny
    cd ..
    rm -rf tiny
    calls_table >"$work/calls.txt"
}

# calls_a_part LABEL FOLDER [console]: the calls one more part costs, total
# first, then by name ("total name n name n ...").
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
    printf '%-36s %7s %7s %7s   %s\n' "$1" "$files" "${c%% *}" "${p%% *}" "Dorvane:${d#* }"
    printf '%-36s %7s %7s %7s   %s\n' "" "" "" "" "peer:${p#* }"
}

calls_table() {
    echo
    echo "== system calls a part (strace -c): what one more part costs, start-up cancelled"
    echo "D files = Dorvane's calls but those on its standard output (D text: its progress lines)"
    printf '%-36s %7s %7s %7s   %s\n' workload "D files" "D text" peer "all calls a part by name"
    calls_line "d 512 MiB, 32000 Kb / split" big_d_dorvane dv big_d_peer sp
    calls_line "a 17 parts, new output / cat" big_a_dorvane dv big_a_peer sp
    calls_line "a 17 parts, existing output / cat" big_ae_dorvane dv big_ae_peer sp
    calls_line "d 32 MiB, 1 Kb / split" small_d_dorvane dvs small_d_peer sps
    calls_line "a 32769 parts, new output / cat" small_a_dorvane dvs small_a_peer sps
    calls_line "a 32769 parts, existing output / cat" small_ae_dorvane dvs small_ae_peer sps
}

peak_memory() {
    if [[ ! -x /usr/bin/time ]]; then
        echo "bench: /usr/bin/time not installed (apt-get install time): no peak memory" >&2
        return
    fi
    local name i most=0 kib
    for name in big_d big_a big_ae small_d small_a small_ae; do
        local -n list=$name
        eval "${list[1]}"
        eval "/usr/bin/time -f %M -o $work/kib ${list[2]%% && sync*}" </dev/null >/dev/null
        kib=$(tail -n 1 "$work/kib")
        ((kib > most)) && most=$kib
    done
    peak_kib=$most
}

# --- the report

# Per-round figures of a label: "round wall cpu".
figures() { awk -v k="$1" -v l="$2" '$1 == k && $2 == l { print $3, $4, $5 }' "$results"; }
median_of() { # label column(2 wall, 3 cpu) -> median
    figures "$kind" "$1" | awk -v c="$2" '{ print $c }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# The ratio of the medians of two labels, and the lowest and highest ratio of
# the two in one round (the commands of one round ran side by side).
ratio_line() { # text label-a label-b
    local a b
    a=$(median_of "$2" 2)
    b=$(median_of "$3" 2)
    join <(figures "$kind" "$2" | sort -k1,1) <(figures "$kind" "$3" | sort -k1,1) |
        awk -v t="$1" -v k="$kind" -v a="$a" -v b="$b" -v ca="$(median_of "$2" 3)" -v cb="$(median_of "$3" 3)" '
            { r = $2 / $4; if (NR == 1 || r < lo) lo = r; if (NR == 1 || r > hi) hi = r }
            END { printf "%-6s %-38s %7.3f %7.3f %6.2f  %4.2f-%4.2f %7.3f %7.3f %7.2f\n", k, t, a, b, a / b, lo, hi, ca, cb, (cb > 0 ? ca / cb : 0) }'
}
floor_of() { # the fastest of the shifted copies in this location
    local label
    for label in floor_kernel floor_kernel_mib floor_buffer; do
        echo "$(median_of "$label" 2) $label"
    done | sort -g | awk 'NR == 1 { print $2 }'
}
ratio_of() { # label-a label-b -> ratio of the wall medians
    awk -v a="$(median_of "$1" 2)" -v b="$(median_of "$2" 2)" 'BEGIN { printf "%.3f", a / b }'
}

report() {
    local floor
    floor=$(floor_of)
    printf '\n%-6s %-38s %7s %7s %6s  %9s %7s %7s %7s\n' where workload "wall D" "wall P" ratio \
        "spread" "cpu D" "cpu P" "cpu D/P"
    ratio_line "d 512 MiB, 32000 Kb / split" big_d_dorvane big_d_peer
    ratio_line "a 17 parts, new output / cat" big_a_dorvane big_a_peer
    ratio_line "a 17 parts, existing output / cat" big_ae_dorvane big_ae_peer
    ratio_line "a 17 parts, new output / floor" big_a_dorvane "$floor"
    ratio_line "a 17 parts, new output / cp" big_a_dorvane big_cp
    ratio_line "d 32 MiB, 1 Kb / split" small_d_dorvane small_d_peer
    ratio_line "a 32769 parts, new output / cat" small_a_dorvane small_a_peer
    ratio_line "a 32769 parts, existing output / cat" small_ae_dorvane small_ae_peer
    printf '%-6s floor: %s kept; the shell expanding sps/x* alone: %.3f s\n' "$kind" "$floor" \
        "$(median_of small_glob 2)"
}

verdict() { # text, value, limit
    awk -v t="$1" -v v="$2" -v l="$3" 'BEGIN {
        printf "%-4s %-58s %8s <= %s\n", (v + 0 <= l + 0 ? "PASS" : "FAIL"), t, v, l
    }'
}

targets() {
    echo
    echo "== targets${under_load:+ (UNDER LOAD: not a result)}"
    if [[ -n ${per_part[small_d_dorvane]:-} ]]; then
        verdict "calls a part on files, d in 1 Kb parts" "${per_part[small_d_dorvane]}" 5
        verdict "calls a part on files, a of 1 Kb parts, new output" "${per_part[small_a_dorvane]}" 4
        verdict "calls a part on files, a of 1 Kb parts, existing output" \
            "${per_part[small_ae_dorvane]}" 5
    fi
    local where
    for where in tmpfs disk; do
        grep -q "^$where " "$results" || continue
        kind=$where
        if [[ $where == tmpfs ]]; then
            verdict "wall ratio, tmpfs: d 32 MiB in 1 Kb parts / split" \
                "$(ratio_of small_d_dorvane small_d_peer)" 1.00
            verdict "wall ratio, tmpfs: a 32769 parts, new output / cat" \
                "$(ratio_of small_a_dorvane small_a_peer)" 1.00
        else
            # Until the data is on the medium: sync -f is inside both timings.
            verdict "wall ratio, disk: d 512 MiB in 32000 Kb parts / split" \
                "$(ratio_of big_d_dorvane big_d_peer)" 1.00
            verdict "wall ratio, disk: a 17 parts, new output / cat" \
                "$(ratio_of big_a_dorvane big_a_peer)" 1.00
        fi
        verdict "wall ratio, $where: a 32769 parts, existing output / cat" \
            "$(ratio_of small_ae_dorvane small_ae_peer)" 1.00
        verdict "wall ratio, $where: a 17 parts, new output / floor" \
            "$(ratio_of big_a_dorvane "$(floor_of)")" 1.05
    done
    if [[ -n ${peak_kib:-} ]]; then
        verdict "peak memory of Dorvane, MiB" "$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')" 4
    fi
}

# --- one location

counted=0
bench_in() {
    kind=$1
    cd "$2"
    echo
    echo "== $kind: $2 ($(stat -f -c %T .), $(df -h --output=avail . | tail -n 1 | tr -d ' ') free)"
    mkdir src out
    head -c "$big_bytes" /dev/urandom >src/big.bin
    head -c "$small_bytes" /dev/urandom >src/small.bin
    { printf 'DORVANE!' && cat src/big.bin; } >src/shifted.bin
    define_commands
    local round name file first=0 last=$runs
    if [[ $kind == disk ]]; then
        last=${BENCH_DISK_RUNS:-3}
        # After the tmpfs, the programs are in memory and their outputs checked.
        ((counted)) && first=1
    fi
    if ((!counted)); then
        count_calls
        peak_memory
    fi
    counted=$((counted + 1))
    for ((round = first; round <= last; round++)); do
        echo "$kind: round $round of $last$( ((round)) || echo ' (warm-up)'), load $(load1)..."
        for name in "${workloads[@]}"; do
            time_round "$round" "$name"
        done
        check_load "after $kind round $round"
        if ((round == 0)); then
            # The rebuilt files must be their sources, or the times mean nothing.
            for file in big.bin cat.bin; do cmp src/big.bin "out/$file" || die "out/$file differs"; done
            for file in small.bin cats.bin; do cmp src/small.bin "out/$file" || die "out/$file differs"; done
            cmp src/big.bin out/copy.bin || die "out/copy.bin differs"
        fi
    done
    report | tee -a "$summary"
    cd /
    rm -rf "${2:?}"/*
}

echo "Dorvane benchmark, $(date -u -d "@$started" '+%Y-%m-%d %H:%M UTC')"
echo "machine: $cores cores, $(free -h | awk '/^Mem:/ { print $2 }') memory, $(uname -srm)," \
    "$(split --version | head -n 1), $(hyperfine --version)"
echo "binary: $(shown "$DORVANE")"
settle_load
echo "load: 1-minute average $first_load when the script started, $timing_load when the timing started" \
    "(limit $start_limit: $max_load a core x $cores cores; after each round $run_limit, the run's own 1 added)"
echo "$runs rounds on the tmpfs after a warm-up, ${BENCH_DISK_RUNS:-3} on the disk; seconds, medians; D = Dorvane, P = peer; ratio = D / P"
echo "(below 1.00 Dorvane is faster); spread = lowest and highest D / P of one round"
echo "cpu = user + system time of the timed command (the program, the shell, sync -f); cpu D/P = their ratio."
echo "Writeback: Dorvane starts it with sync_file_range, in its own process, so its cpu on the disk includes"
echo "writeback that for split and cat falls to the kernel's flusher threads, counted for no command: compare walls."
start_load=$(load)
if [[ ${BENCH_ONLY:-tmpfs} == tmpfs ]]; then
    tmpfs_folder
    bench_in tmpfs "$location"
fi
if [[ ${BENCH_ONLY:-disk} == disk ]]; then
    disk_folder
    bench_in disk "$location"
fi
check_load "at the end"
echo
echo "== summary (load average $start_load at the start, $(load) at the end, highest after a round" \
    "$highest_load, $cores cores)"
[[ -z $under_load ]] || echo "UNDER LOAD (--force): $under_load. Not a result to quote."
[[ ! -f $work/calls.txt ]] || cat "$work/calls.txt"
cat "$summary"
targets

# The log, whole, becomes the results file once the printing is over.
exec 1>&3 2>&4 3>&- 4>&-
wait "$tee_pid"
if [[ $results_dir == none ]]; then
    echo "bench: no results file written (BENCH_RESULTS=none)"
else
    mkdir -p "$results_dir"
    file=$results_dir/$(date -u -d "@$started" +%Y-%m-%d-%H%M)${under_load:+-under-load}.txt
    {
        [[ -z $under_load ]] || echo "UNDER LOAD (--force): $under_load. Not a result to quote."
        cat "$log"
    } >"$file"
    echo "bench: log written to $(shown "$file")"
fi
