#!/usr/bin/env python3
"""Write the repository's own #include "..." lines from the project root.

Usage:

    scripts/qualify-includes.py [--check] [ROOT]

ROOT is the repository (default: the current folder). For every tracked .cpp/.h
file (git ls-files), each `#include "X"` that does not already name a file from
ROOT is resolved, in this order:
  1. X beside the including file (tests/app/app_fixture.h from tests/app/),
  2. the one tracked file whose path ends in /X (ui_text.h -> ui/ui_text.h),
and rewritten as that path from ROOT. Includes it cannot resolve to exactly one
file are left alone and listed: generated files (ui/text_ids.h lives in the build
tree and is already written from the root), moc output, and names that several
folders hold (`ambiguous ...`: qualify those by hand). System and library headers
(<...>) are never touched. Changed files are formatted with clang-format -i, which
sorts the rewritten lines into their blocks.

Every target must then find ROOT on its include path (suite_protocol and the
Qt libraries export it; the root CMakeLists.txt adds it for all targets).
Idempotent: a second run changes nothing. --check lists what would change.
"""
import os
import re
import shutil
import subprocess
import sys

INCLUDE = re.compile(r'^(\s*#\s*include\s+")([^"]+)(".*)$')


def tracked_files(root):
    # C sources are Nivora's host programs and header checks: they include the
    # public header as a host does ("nivora.h"), so they are left alone.
    out = subprocess.run(['git', '-C', root, 'ls-files', '-z', '--', '*.cpp', '*.h', '*.hpp'],
                         check=True, capture_output=True).stdout.decode()
    return [p for p in out.split('\0') if p]


def main(argv):
    check = '--check' in argv
    args = [a for a in argv[1:] if a != '--check']
    root = os.path.abspath(args[0] if args else '.')
    files = tracked_files(root)
    tracked = set(files)
    by_name = {}
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)

    changed, left = [], set()
    for rel in files:
        path = os.path.join(root, rel)
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
        here = os.path.dirname(rel)
        out = []
        for line in lines:
            m = INCLUDE.match(line)
            if not m or m.group(2) in tracked:
                out.append(line)
                continue
            name = m.group(2)
            beside = os.path.normpath(os.path.join(here, name))
            if beside in tracked:
                target = beside
            else:
                ends = [p for p in by_name.get(os.path.basename(name), []) if p.endswith('/' + name) or p == name]
                if len(ends) == 1:
                    target = ends[0]
                elif not ends and '/' in name:
                    out.append(line)  # generated in the build tree (ui/text_ids.h)
                    continue
                else:
                    left.add(f'{"ambiguous" if ends else "unresolved"} {name} ({rel})')
                    out.append(line)
                    continue
            out.append(m.group(1) + target + m.group(3))
        if out != lines:
            changed.append(rel)
            if not check:
                with open(path + '.tmp', 'w', encoding='utf-8') as f:
                    f.write('\n'.join(out))
                os.replace(path + '.tmp', path)
    sources = [os.path.join(root, rel) for rel in changed if not rel.endswith('.c')]
    if sources and not check and shutil.which('clang-format'):
        for start in range(0, len(sources), 200):
            subprocess.run(['clang-format', '-i'] + sources[start:start + 200], check=False)
    for rel in changed:
        print(('would change ' if check else 'changed ') + rel)
    for item in sorted(left):
        print('left ' + item)
    return 1 if check and changed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
