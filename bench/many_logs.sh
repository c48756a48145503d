#!/bin/sh
# Times runs over many small logs: a first run reads COUNT logs (log0.log
# ... of LINES generated combined lines each); then an unchanged run; then
# every log is rotated by copytruncate (copied to logN.log.1, emptied and
# given LINES new lines) and that run is timed. A matching that compares
# every new log with every known one grows with the square of COUNT.
#
#   bench/many_logs.sh [COUNT] [LINES] [DRIVER...]
#
# DRIVER is a release build of tools/analyze_profile (default
# build/release/bin/analyze_profile); several drivers, e.g. the builds of
# two commits, are timed in the same run. Prints per driver each run (wall
# seconds, peak resident memory, the run's counts) and the ratios of the
# later runs to the first. Everything is written below a temporary folder
# (TMPDIR, else /tmp) that is removed at the end.
set -e
count=${1:-2000}
lines=${2:-20}
[ $# -ge 2 ] && shift 2 || shift $#
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$here/build/release/bin/analyze_profile"
. "$here/bench/driver_timing.sh"
check_drivers "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/nvlmany.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/bench/gen_log.py" --lines $((count * lines * 2)) --seed 3 "$work/all.log"
mkdir -p "$work/before" "$work/fresh"
split -l "$lines" -d -a 6 "$work/all.log" "$work/part."
i=0
for part in "$work"/part.*; do
  if [ $i -lt "$count" ]; then
    mv "$part" "$work/before/log$i.log"
  else
    mv "$part" "$work/fresh/log$((i - count)).log"
  fi
  i=$((i + 1))
done
rm -f "$work/all.log"
echo "logs: $count of $lines lines each; each then copied and truncated and given $lines new lines"

seconds() {
  /usr/bin/time -f "%e" -o "$work/t" "$@" > /dev/null 2>&1 || echo "run failed" >&2
  tail -n 1 "$work/t"
}

n=0
for driver in "$@"; do
  n=$((n + 1))
  rm -rf "$work/logs" "$work/xdg$n" && cp -a "$work/before" "$work/logs"
  mkdir -p "$work/xdg$n"
  run() { XDG_DATA_HOME="$work/xdg$n" HOME="$work" seconds "$driver" --logs "$work/logs/*.log*" --name Many; }
  first=$(run)
  same=$(run)
  j=0
  while [ $j -lt "$count" ]; do
    cp -p "$work/logs/log$j.log" "$work/logs/log$j.log.1"
    cat "$work/fresh/log$j.log" > "$work/logs/log$j.log"
    j=$((j + 1))
  done
  refilled=$(run)
  printf "driver %d: first %s s, unchanged %s s, after copytruncate of every log %s s (%s x the first)\n" \
    "$n" "$first" "$same" "$refilled" "$(python3 -c "print(round($refilled / $first, 2))")"
done
list_drivers "$@"
