#!/usr/bin/env bash
# Checks the formatting, builds the whole suite and runs every test: one
# release build (Qt included, Debian's flags, prefix /usr; it also cross-builds
# nivora.dll with mingw-w64 and runs the Windows tests, label "windows", under
# Wine) whose Debian packages are made first and then built, checked,
# installed, run and purged, and whose tests run next; the whole suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer with leak checking; the
# tests labelled "tsan" under ThreadSanitizer; and each fuzz target for a
# bounded time, two at a time.
# Usage: scripts/test.sh [--quick]   (--quick: release build and its tests only)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
quick=0
[[ ${1:-} == --quick ]] && quick=1
started=$SECONDS

scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
jobs=$(nproc)
# The release tests wait more than they compute (timers, pseudo-terminals,
# servers: about 100 s of processor time in 150 s of wall clock on two cores at
# one test per core, 100 s at two per core, 80 s at three), so two run per
# core; at three, the load made a test that waits for the host's messages
# flaky on two cores. The sanitizer builds' tests compute; two per core too.
release_test_jobs=$((jobs * 2))
sanitized_test_jobs=$((jobs * 2))
fuzz_seconds=${FUZZ_SECONDS:-45}

# ccache keys on paths relative to this clone, so a clone in another folder
# (CI clones into a new one each time) hits what an earlier clone compiled.
# The cache must hold the objects of all build trees at once (the release
# tree's are 0.4 GB before ccache compresses them, the Debug ASan tree's more),
# else each run evicts what the next one needs; 5 GB leaves room, and a larger
# configured size is kept.
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
cache_gb=5
configured_gb=$(ccache -k max_size 2>/dev/null | sed -n 's/^\([0-9]*\).*G.*$/\1/p')
if [[ -z ${CCACHE_MAXSIZE:-} ]] && ((${configured_gb:-0} < cache_gb)); then
  export CCACHE_MAXSIZE=${cache_gb}G
fi

# Compiles served by the cache, and compiled, in this run.
ccache_counts() {
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { h += $2 } $1 == "cache_miss" { m += $2 } END { print h + 0, m + 0 }'
}
read -r hits_before misses_before < <(ccache_counts)

step_name=
step_started=$SECONDS
costs=()
step() {
  [[ -n $step_name ]] && costs+=("$(printf '%5d s  %s' $((SECONDS - step_started)) "$step_name")")
  step_name=$*
  step_started=$SECONDS
  printf '\n=== %s ===\n' "$*"
}

# Every test pass counts towards the closing line; ctest's own summary of the
# last pass would only speak for that pass. A pass that selects no test fails.
passed=0
run_ctest() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  (cd "$dir" && ctest --no-tests=error "$@") | tee "$log"
  local n
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n1)
  rm -f "$log"
  passed=$((passed + ${n:-0}))
}
finish() {
  step
  printf '\nwhat each step cost (wall clock, load average now %s):\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%s\n' "${costs[@]}"
  printf '%5d s  in all\n' $((SECONDS - started))
  read -r hits misses < <(ccache_counts)
  printf 'ccache: %d compiles served from the cache, %d compiled\n' $((hits - hits_before)) $((misses - misses_before))
  printf '\n%s passed, 0 failed\n' "$passed"
}

step "format"
scripts/check-format.sh

# The release build serves the tests and the packages. The packages are made
# (and met) before any test runs, so nothing a test leaves in build/bin gets
# into them.
release=(build -DSUITE_WITH_TESTS=ON -DSUITE_WITH_BENCH=ON)
if ((quick)); then
  step "release build"
  scripts/build-packages.sh "${release[@]}" >/dev/null
else
  step "release build; Debian packages: build, lintian, install, run, purge"
  package_log=$(mktemp)
  scripts/test-packages.sh "${release[@]}" | tee "$package_log"
  n=$(sed -n 's/^package checks: \([0-9]*\) passed$/\1/p' "$package_log")
  rm -f "$package_log"
  passed=$((passed + ${n:-0}))
fi

step "tests of the release build"
run_ctest build -j"$release_test_jobs" --timeout 300
if ((quick)); then
  finish
  exit 0
fi

step "whole suite under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_WITH_BENCH=OFF \
  -DSUITE_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs"
# Leaks inside third-party libraries (fontconfig, Qt's platform plugins) are
# not ours; the suppressions name only those.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/scripts/lsan-third-party.supp" \
  UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-asan -j"$sanitized_test_jobs" --timeout 600

step "tests labelled tsan under ThreadSanitizer"
# Only the programs those tests run are built: the release build's ctest names them.
mapfile -t tsan_targets < <(cd build && ctest -N -L tsan --show-only=json-v1 | python3 -c '
import json, os, sys
tests = json.load(sys.stdin)["tests"]
unbuilt = [t["name"] for t in tests if not t.get("command")]
if unbuilt:
    sys.exit("no program for " + ", ".join(unbuilt))
build = os.getcwd() + "/"
for name in sorted({os.path.basename(t["command"][0]) for t in tests if t["command"][0].startswith(build)}):
    print(name)')
((${#tsan_targets[@]})) || { echo "no test is labelled tsan" >&2; exit 1; }
echo "building ${tsan_targets[*]}"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_WITH_QT=OFF \
  -DSUITE_WITH_BENCH=OFF -DSUITE_SANITIZE=thread >/dev/null
cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}"
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -j"$sanitized_test_jobs" -L tsan --timeout 300

step "fuzz targets, ${fuzz_seconds}s each, two at a time"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_WITH_QT=OFF -DSUITE_WITH_BENCH=OFF -DSUITE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
fuzz_targets=()
for target in build-fuzz/tests/fuzz/fuzz_*; do
  [[ -f $target && -x $target ]] && fuzz_targets+=("$target")
done
((${#fuzz_targets[@]})) || { echo "no fuzz target was built" >&2; exit 1; }
fuzz_one() {
  local target=$1 name corpus seeds rc=0
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=$root/tests/fuzz/corpus/$name
  local args=(-max_total_time="$fuzz_seconds" -print_final_stats=0 -rss_limit_mb=512 -malloc_limit_mb=256 "$corpus")
  [[ -d $seeds ]] && args+=("$seeds")
  # Full stacks (fast_unwind_on_malloc=0) reach the libgsf function that the
  # suppressions name; the fast unwinder stops in glib's allocator.
  ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions="$root/scripts/lsan-third-party.supp" \
    "$target" "${args[@]}" >"build-fuzz/$name.log" 2>&1 || rc=$?
  rm -rf "$corpus"
  return "$rc"
}
# Two at a time: each runs for the same time, so pairs end together.
fuzz_failed=()
for ((i = 0; i < ${#fuzz_targets[@]}; i += 2)); do
  pids=()
  for target in "${fuzz_targets[@]:i:2}"; do
    echo "fuzzing $(basename "$target")"
    fuzz_one "$target" &
    pids+=($!)
  done
  for k in "${!pids[@]}"; do
    wait "${pids[k]}" || fuzz_failed+=("$(basename "${fuzz_targets[i + k]}")")
  done
done
for name in "${fuzz_failed[@]}"; do
  printf '\n--- %s failed:\n' "$name"
  tail -n 60 "build-fuzz/$name.log"
done
((${#fuzz_failed[@]} == 0)) || exit 1
echo "fuzz targets run: ${#fuzz_targets[@]}"
passed=$((passed + ${#fuzz_targets[@]}))
finish
