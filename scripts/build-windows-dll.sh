#!/usr/bin/env bash
# Cross-compiles nivora.dll for 64-bit (build-win64/) and 32-bit (build-win32/)
# Windows with Debian's mingw-w64: the protocol, the DLL and the Windows test
# host. Usage: scripts/build-windows-dll.sh [BUILD_ROOT] (default: the source
# folder). Outputs per width: bin/nivora.dll and bin/nivora_win_host.exe,
# dll/libnivora.dll.a (the import library); the header is dll/include/nivora.h.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root}
jobs=$(nproc)
for width in 64 32; do
  arch=$([[ $width == 64 ]] && echo x86_64 || echo i686)
  dir=$out/build-win$width
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-$arch.cmake" \
    -DSUITE_WITH_QT=OFF -DSUITE_WITH_TESTS=OFF -DSUITE_WITH_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$jobs"
done
