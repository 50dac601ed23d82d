#!/usr/bin/env bash
# A full V7 memory read (12,800 request-answer exchanges) from glosssim through
# nivora.dll under Wine (the Windows test host's "read" run) next to the same
# read through the Linux libnivora (bench_nivora's BM_NivoraV7Read) in the same
# run: exchanges per second of both and their ratio. No target: Wine's serial
# emulation sets the pace.
# Usage: bench/dll/wine_read_speed.sh [BUILD_DIR]   (default build; it must
# have been built, which also cross-builds nivora.dll under tests/dll_win/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
driver=$root/tests/dll_win/wine_host_check.sh
prefix=$build/tests/dll_win/wine/prefix

"$driver" prefix "$prefix" >/dev/null
trap '"$driver" stop "$prefix"' EXIT
wine_out=$("$driver" run "$prefix" "$build/sim/glosssim" "$build/tests/dll_win/win64/bin" read)
wine_rate=$(sed -n 's/^exchanges per second: \([0-9.]*\).*/\1/p' <<<"$wine_out" | tr -d '\r')
[[ -n $wine_rate ]] || { echo "the Wine read failed:"; echo "$wine_out"; exit 1; }

linux_json=$("$build/bench/dll/bench_nivora" --benchmark_filter=BM_NivoraV7Read --benchmark_format=json 2>/dev/null)
linux_rate=$(python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["exchanges_per_s"])' <<<"$linux_json")

python3 - "$wine_rate" "$linux_rate" <<'PY'
import sys
wine, linux = float(sys.argv[1]), float(sys.argv[2])
print(f"V7 read, 12,800 exchanges")
print(f"  nivora.dll under Wine : {wine:9.1f} exchanges/s")
print(f"  libnivora on Linux    : {linux:9.1f} exchanges/s")
print(f"  ratio Wine / Linux    : {wine / linux:9.3f}")
PY
