#!/bin/sh
# Runs a Windows test program under Wine for ctest. Wine leaves services of its
# own running after the program ends; had they inherited ctest's output pipe,
# ctest would wait for them until its time-out. So the program's output goes
# through a file, and only this script writes to the pipe.
#
# Wine ends a program that crashed with status 0, so a test program that
# started its tests and never printed GoogleTest's summary counts as failed.
wine=$(command -v wine64 || command -v wine)
out=$(mktemp)
"$wine" "$@" >"$out" 2>&1 </dev/null
status=$?
cat "$out"
if [ "$status" -eq 0 ] && grep -q '^\[==========\] Running' "$out" &&
    ! grep -q -e '^\[  PASSED  \]' -e '^\[  FAILED  \]' "$out"; then
    echo "wine-run.sh: the program ended before GoogleTest's summary (a crash); counted as failed"
    status=1
fi
rm -f "$out"
exit "$status"
