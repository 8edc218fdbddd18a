#!/usr/bin/env bash
# CI: build the libFuzzer targets with clang and run each for a bounded time
# (DORVANE_FUZZ_SECONDS, 60 by default), starting from the seed corpus in
# fuzz/corpus. The seeds are replayed first; any crash fails the stage and
# leaves its input in build-fuzz/crashes/ (keep it in fuzz/corpus once fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

missing=()
command -v clang++ >/dev/null || missing+=(clang)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  missing+=(libclang-rt-dev)
if ((${#missing[@]})); then
  apt-get update
  apt-get install -y "${missing[@]}"
fi

seconds=${DORVANE_FUZZ_SECONDS:-60}
build=$root/build-fuzz
start=$SECONDS
CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVANE_FUZZ=ON \
  -DBUILD_TESTING=OFF
cmake --build "$build" -j2 --target fuzz_assemble fuzz_front
mkdir -p "$build/crashes"

for target in assemble front; do
  work=$build/corpus-$target
  rm -rf "$work"
  mkdir -p "$work"
  # Standard input at its end: every disk prompt returns at once.
  "$build/fuzz/fuzz_$target" -runs=0 "$root/fuzz/corpus/$target" </dev/null
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
    "$work" "$root/fuzz/corpus/$target" </dev/null 2>"$build/fuzz-$target.log" ||
    { tail -n 60 "$build/fuzz-$target.log"; exit 1; }
  grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)" \
    "$build/fuzz-$target.log" | sed "s/^/fuzz_$target: /"
done
echo "fuzz stage: $((SECONDS - start)) s"
