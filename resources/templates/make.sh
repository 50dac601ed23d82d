#!/usr/bin/env bash
# Rewrites resources/Template from make_templates.cpp.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target make_templates
"$build/resources/templates/make_templates" "$root/resources/Template"
