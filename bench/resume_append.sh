#!/bin/sh
# Times the analysis of a grown plain log: a first run reads a generated
# combined log of LINES lines, then 1 % more lines are appended and the
# second run, which reads on where the first one stopped, is timed RUNS
# times (the cache of the first run and the log are put back before each).
#
#   bench/resume_append.sh [LINES] [RUNS] [DRIVER...]
#
# DRIVER is a release build of tools/analyze_profile (default
# build/release/bin/analyze_profile); several drivers, e.g. the builds of
# two commits, are timed in the same run, their runs taking turns. Prints
# per driver the first run and every second run (wall seconds, peak
# resident memory). 10 000 000 lines take about 2.2 GB; everything is
# written below a temporary folder (TMPDIR, else /tmp) that is removed at
# the end.
set -e
lines=${1:-10000000}
runs=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$here/build/release/bin/analyze_profile"
. "$here/bench/driver_timing.sh"
check_drivers "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/nvlresume.XXXXXX")
trap 'rm -rf "$work"' EXIT
added=$((lines / 100))
python3 "$here/bench/gen_log.py" --lines $((lines + added)) --seed 1 "$work/access.log"
size=$(head -n "$lines" "$work/access.log" | wc -c)
tail -n +"$((lines + 1))" "$work/access.log" > "$work/added.part"
truncate -s "$size" "$work/access.log"
echo "log: $lines lines, $size bytes; appended: $added lines, $(wc -c < "$work/added.part") bytes"

# The first run of every driver, each in its own data folder, then a copy
# of that folder to start every second run from.
n=0
for driver in "$@"; do
  n=$((n + 1))
  mkdir -p "$work/xdg$n"
  XDG_DATA_HOME="$work/xdg$n" HOME="$work" measure "driver $n first run" "$driver" --logs "$work/access.log" \
    --name bench
  cp -a "$work/xdg$n" "$work/kept$n"
done
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  n=0
  for driver in "$@"; do
    n=$((n + 1))
    rm -rf "$work/xdg$n" && cp -a "$work/kept$n" "$work/xdg$n"
    truncate -s "$size" "$work/access.log"
    cat "$work/added.part" >> "$work/access.log"
    XDG_DATA_HOME="$work/xdg$n" HOME="$work" measure "driver $n after appending 1 %" "$driver" \
      --logs "$work/access.log" --name bench
  done
done
list_drivers "$@"
