#!/usr/bin/env bash
# Redraws resources/res and the icon theme's resources/icons/hicolor from draw_resources.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target lumetra_art
QT_QPA_PLATFORM=offscreen "$build/resources/art/lumetra_art" "$root/resources/res" "$root/resources/icons/hicolor"
echo "drawn into $root/resources/res and $root/resources/icons/hicolor"
