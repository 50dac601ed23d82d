#!/usr/bin/env bash
# Builds the Debian packages lumetra, libnivora1, libnivora-dev and glosssim
# into <build folder>/packages/ (CPack's DEB generator, release build for /usr
# with Debian's hardening flags). Prints the paths of the packages.
# Usage: scripts/build-packages.sh [build folder [cmake options]]
#   default: build-deb without tests and benchmarks. scripts/test.sh builds
#   them in the same folder (build -DSUITE_WITH_TESTS=ON -DSUITE_WITH_BENCH=ON),
#   so one build serves the packages and the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
options=("${@:2}")
((${#options[@]})) || options=(-DSUITE_WITH_TESTS=OFF -DSUITE_WITH_BENCH=OFF)

scripts/install-deps.sh >&2
# Debian's compiler and linker flags (hardening included), as dpkg-buildpackage
# would set them; CMake has no CPPFLAGS, so they join the compiler flags.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flag CFLAGS) $(flag CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flag CXXFLAGS) $(flag CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flag LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flag LDFLAGS)" \
  "${options[@]}" >&2
started=$SECONDS
cmake --build "$build" -j"$(nproc)" >&2
echo "build: $((SECONDS - started)) s" >&2
started=$SECONDS
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >&2)
echo "cpack: $((SECONDS - started)) s" >&2
ls "$PWD/$build"/packages/*.deb
