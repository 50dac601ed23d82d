#!/bin/sh
# Runs the compile of a precompiled header (the rest of the command line:
# ccache and the compiler) and writes the header's checksum beside it, as
# <header>.gch.sum. ccache, told to (pch_external_checksum), then hashes that
# small file instead of the .gch of several hundred megabytes for every source
# that uses it: about 4 s of each cached compile of a Qt test source. The sum
# is removed first, so that a failed compile never leaves a stale one beside a
# new header.
set -e
out=
previous=
for argument in "$@"; do
  [ "$previous" = "-o" ] && out=$argument
  previous=$argument
done
case $out in
  *.gch) rm -f "$out.sum" ;;
esac
"$@"
case $out in
  *.gch)
    md5sum <"$out" >"$out.sum.new"
    mv -f "$out.sum.new" "$out.sum"
    ;;
esac
