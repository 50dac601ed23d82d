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

present=()
for f in "${files[@]}"; do
  [[ -f $f ]] && present+=("$f")
done
# One clang-format for all files (a process per file costs minutes on a busy
# machine); it names each deviation "file:line:column: error: ...".
deviating=()
if ((${#present[@]})) && ! report=$(clang-format --style=file --dry-run -Werror "${present[@]}" 2>&1 >/dev/null); then
  mapfile -t deviating < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
  if ((${#deviating[@]} == 0)); then
    echo "$report" >&2
    exit 1
  fi
fi

if ((${#deviating[@]})); then
  echo "not formatted as .clang-format says (clang-format -i fixes them):" >&2
  printf '  %s\n' "${deviating[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files checked"
