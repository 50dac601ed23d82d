#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted as the root
# .clang-format says; lists the files that are not and fails. It never rewrites
# a file: run `clang-format -i <file>` on the ones it names.
# Usage: scripts/check-format.sh [file...]   (default: every tracked source file)
set -euo pipefail
cd "$(dirname "$0")/.."

if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.c' '*.h' '*.cpp' '*.hpp')
fi

deviating=()
for f in "${files[@]}"; do
  [[ -f $f ]] || continue
  if ! clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    deviating+=("$f")
  fi
done

if ((${#deviating[@]})); then
  echo "not formatted as .clang-format says (clang-format -i fixes them):" >&2
  printf '  %s\n' "${deviating[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files checked"
