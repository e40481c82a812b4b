#!/bin/bash
# Instruction counts of our benchmark programs under callgrind: a stable second figure beside
# the timed comparison (it does not move with machine load).
#   platform/gm/bench/callgrind.sh [BUILD_DIR] [CASE...]
# BUILD_DIR defaults to $QV_BUILD or ./build; profiles are left in $OUT (default /tmp/gm-callgrind)
# for callgrind_annotate.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="${QV_BUILD:-build}"
if [ $# -gt 0 ] && [ -d "$1" ]; then build="$1"; shift; fi
bench="$build/bin/gm_bench"
if [ ! -x "$bench" ]; then
  echo "callgrind.sh: build gm_bench first (cmake --build $build --target gm_bench)" >&2
  exit 2
fi
command -v valgrind > /dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 2; }
out="${OUT:-/tmp/gm-callgrind}"
mkdir -p "$out"
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(fib loop table_fill table_alloc string_keys getdot threads)
printf '%-12s %16s\n' case instructions
for name in "${cases[@]}"; do
  file="$out/$name.callgrind"
  valgrind --tool=callgrind --callgrind-out-file="$file" "$bench" "$here/programs/$name.gm" \
    > /dev/null 2> "$out/$name.log"
  count=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\).*/\1/p' "$out/$name.log")
  [ -n "$count" ] || count=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$file")
  printf '%-12s %16s\n' "$name" "$count"
done
