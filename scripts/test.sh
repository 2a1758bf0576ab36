#!/usr/bin/env bash
# Builds every library, test and fuzz program with clang, AddressSanitizer + UndefinedBehaviorSanitizer and
# warnings as errors (the clang build check), runs all tests and replays the fuzz corpora; then builds the
# thread-heavy test programs with g++ and ThreadSanitizer (the g++ build check) and runs them.
set -euo pipefail
# No file-name globbing: test filters below hold "*".
set -f
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Compiler cache keys relative to the checkout, so that a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The test programs use precompiled headers, which the cache takes only with these relaxations.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
build="${TARSK_TEST_BUILD_DIR:-$root/build/test}"
tsan_build="${TARSK_TSAN_BUILD_DIR:-$root/build/test-tsan}"

# The test programs that also run under ThreadSanitizer: those whose code runs on several threads (for the
# GUI toolkit, a program of its threaded parts only; tests/CMakeLists.txt). An entry "program:filter" runs
# only the named tests of a program (a GoogleTest filter).
tsan_programs="tests_core tests_datamodel tests_plugin tests_fulminor tests_gui_threads tests_hosting_threads"

bash "$root/scripts/install-deps.sh"

jobs="$(nproc)"
# Each stage reports its wall time, so that a slow stage shows in the CI log.
stage_start=$SECONDS
stage_done() { echo "== $1 took $((SECONDS - stage_start)) s"; stage_start=$SECONDS; }

# Unity builds of the libraries (several sources compiled as one) nearly halve their compile time in the
# sanitizer builds; library sources keep their file-local names distinct so that any grouping compiles.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_CXX_FLAGS="-Werror" \
  -DCMAKE_UNITY_BUILD=ON \
  -DTARSK_SANITIZE=ON \
  -DTARSK_TEST_OPTIMIZATION=-O0 \
  -DTARSK_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"
stage_done "clang ASan + UBSan build"

# Every test program, the layer check and the fuzz programs over their seed corpora (a regression run of
# seconds, not a fuzzing session).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
stage_done "ASan + UBSan tests and fuzz corpora"

# ThreadSanitizer: only the programs listed above (and what they load) are built in this mode.
cmake -S "$root" -B "$tsan_build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_UNITY_BUILD=ON \
  -DTARSK_TSAN=ON \
  -DTARSK_TEST_OPTIMIZATION=-O0 \
  -DTARSK_BUILD_BENCH=OFF
# shellcheck disable=SC2086
cmake --build "$tsan_build" -j "$jobs" --target $(for entry in $tsan_programs; do echo "${entry%%:*}"; done)
stage_done "ThreadSanitizer build"
# Any report fails the run, also one in a program a test starts.
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1"
# The 200-cycle unload test checks memory, which the ASan run covers; under ThreadSanitizer it takes minutes.
for entry in $tsan_programs; do
  program="${entry%%:*}"
  filter="-VSTModules.TwoHundredPlainUnloadCycles*"
  [ "$entry" != "$program" ] && filter="${entry#*:}"
  echo "== ThreadSanitizer: $program"
  "$tsan_build/tests/$program" --gtest_brief=1 --gtest_filter="$filter"
done
unset TSAN_OPTIONS
stage_done "ThreadSanitizer programs"
