#!/bin/sh
# Runs a Windows test program under Wine for ctest. Wine leaves services of its
# own running after the program ends; had they inherited ctest's output pipe,
# ctest would wait for them until its time-out. So the program's output goes
# through a file, and only this script writes to the pipe.
wine=$(command -v wine64 || command -v wine)
out=$(mktemp)
"$wine" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
rm -f "$out"
exit "$status"
