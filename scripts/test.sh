#!/usr/bin/env bash
# Checks the formatting, builds the whole suite and runs every test: the normal
# build (Qt included; it also cross-builds nivora.dll with mingw-w64 and runs
# the Windows tests, label "windows", under Wine), the whole suite again under AddressSanitizer +
# UndefinedBehaviorSanitizer with leak checking, the Debian packages (built,
# checked, installed, run and purged), the Nivora tests under ThreadSanitizer,
# and each fuzz target for a bounded time.
# Usage: scripts/test.sh [--quick]   (--quick: normal build and tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=0
[[ ${1:-} == --quick ]] && quick=1

scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-45}

step() { printf '\n=== %s ===\n' "$*"; }

# Every test pass counts towards the closing line; ctest's own summary of the
# last pass would only speak for that pass.
passed=0
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  (cd "$dir" && ctest "$@") | tee "$log"
  local n
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n1)
  rm -f "$log"
  passed=$((passed + ${n:-0}))
}
finish() { printf '\n%s passed, 0 failed\n' "$passed"; }

step "format"
scripts/check-format.sh

step "normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
run_ctest build -j"$jobs" --timeout 300
if ((quick)); then finish; exit 0; fi

step "Debian packages: build, lintian, install, run, purge"
package_log=$(mktemp)
scripts/test-packages.sh | tee "$package_log"
n=$(sed -n 's/^package checks: \([0-9]*\) passed$/\1/p' "$package_log")
rm -f "$package_log"
passed=$((passed + ${n:-0}))

step "whole suite under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_WITH_BENCH=OFF \
  -DSUITE_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs"
# Leaks inside third-party libraries (fontconfig, Qt's platform plugins) are
# not ours; the suppressions name only those.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan-third-party.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -j"$jobs" --timeout 600

if grep -rqs 'LABELS.*tsan' tests/*/CMakeLists.txt; then
  step "Nivora under ThreadSanitizer"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_WITH_QT=OFF \
    -DSUITE_WITH_BENCH=OFF -DSUITE_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j"$jobs"
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L tsan --timeout 300
fi

step "fuzz targets, ${fuzz_seconds}s each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_WITH_QT=OFF -DSUITE_WITH_BENCH=OFF -DSUITE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs"
fuzzed=0
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [[ -x $target ]] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds="$root/tests/fuzz/corpus/$name"
  echo "fuzzing $name"
  LSAN_OPTIONS=suppressions="$root/scripts/lsan-third-party.supp" \
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" ${seeds:+$([[ -d $seeds ]] && echo "$seeds")} \
    >"build-fuzz/$name.log" 2>&1 || { tail -n 60 "build-fuzz/$name.log"; exit 1; }
  rm -rf "$corpus"
  fuzzed=$((fuzzed + 1))
done
echo "fuzz targets run: $fuzzed"
passed=$((passed + fuzzed))
finish
