#!/usr/bin/env bash
# CI: the test suite again but for the label large, on a build with
# AddressSanitizer and UndefinedBehaviorSanitizer (leak checks on). Any report
# fails the run: the sanitizers stop the program, and the tests expect nothing
# on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=exitcode=23

start=$SECONDS
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDORVANE_SANITIZE=ON
cmake --build "$build" -j2
# The files of 4 GiB and more (label large) ran in the main stage: here they
# would only repeat minutes of disk work through the same code.
ctest --test-dir "$build" --output-on-failure -LE large
echo "sanitizer stage: $((SECONDS - start)) s"
