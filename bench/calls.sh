#!/usr/bin/env bash
# Counts the system calls one more 1 Kb part costs, as bench/run.sh does but
# alone and in seconds: each of a split, a join into a new output and a join
# over the output it left runs under `strace -f -c` on 100 and on 200 parts,
# and the difference of the counts over 100 is the cost of a part, start-up
# cancelled. Prints the three figures and a PASS or FAIL line each against
# the targets (split <= 5, join into a new output <= 4, over an existing one
# <= 5, each within a tenth of a call); exits 1 when one fails.
#
#   bench/calls.sh [PROGRAM]   PROGRAM defaults to build/dorvane
#
# Runs in a folder under /dev/shm when there is one (no disk in the count).
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/dorvane}")
command -v strace >/dev/null || { echo "needs strace: apt-get install strace" >&2; exit 2; }
base=/dev/shm
[[ -d $base && -w $base ]] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/dorvane-calls.XXXXXX")
trap 'rm -rf "$work"' EXIT

# calls COMMAND...: the system calls COMMAND makes, its children counted.
calls() {
    strace -f -c -o "$work/summary" "$@" </dev/null >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 2; }
    awk '$NF == "total" { print $4 }' "$work/summary"
}

declare -A split join over
for n in 100 200; do
    mkdir -p "$work/$n/parts" "$work/$n/out"
    # Whole 1 Kb parts less part 1's header, so that the count of parts is n.
    head -c $((n * 1024 - 100)) /dev/urandom >"$work/$n/data.bin"
    split[$n]=$(calls "$program" d "$work/$n/data.bin" 1 "$work/$n/parts")
    join[$n]=$(calls "$program" a "$work/$n/parts/data.001" "$work/$n/out")
    over[$n]=$(calls "$program" a "$work/$n/parts/data.001" "$work/$n/out")
    cmp -s "$work/$n/data.bin" "$work/$n/out/data.bin" || { echo "join of $n parts differs" >&2; exit 2; }
done

status=0
report() { # LABEL COUNTS TARGET
    local -n counts=$2
    local per=$(((counts[200] - counts[100]) / 100)) rest=$(((counts[200] - counts[100]) % 100))
    local verdict=PASS
    # A tenth of a call a part is start-up noise (a buffer filled once more).
    ((counts[200] - counts[100] <= $3 * 100 + 10)) || { verdict=FAIL; status=1; }
    printf '%-28s %d.%02d calls a part (target %d): %s\n' "$1" "$per" "$rest" "$3" "$verdict"
}
report "split" split 5
report "join into a new output" join 4
report "join over an existing output" over 5
exit $status
