#!/bin/sh
# Times one analysis with report of a generated combined log through the
# headless driver, single-threaded and in the multithreaded mode
# (--threads), and, on the same machine in the same run, through webalizer,
# analog and goaccess (those that are installed). Prints one line per
# program: wall seconds, peak resident memory, lines per second and the
# time as a ratio of webalizer's.
#
#   bench/compare_analyzers.sh [LINES] [RUNS]
#   PIN=0,1 bench/compare_analyzers.sh [LINES] [RUNS]
#
# With PIN set, every program runs on those CPUs only (taskset -c PIN).
#
# Needs a release build of tools/analyze_profile (scripts/run builds the others;
# cmake --build build/release --target analyze_profile). Everything is
# written below a temporary folder that is removed at the end.
set -e
lines=${1:-1000000}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
driver=${ANALYZE_PROFILE:-$here/build/release/bin/analyze_profile}
[ -x "$driver" ] || { echo "no $driver" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/nvlcompare.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/bench/gen_log.py" --lines "$lines" --seed 1 "$work/access.log"

pin=""
if [ -n "$PIN" ]; then
  pin="taskset -c $PIN"
  echo "pinned to CPUs $PIN"
fi

# Each run's results are printed when webalizer's time is known (the ratio).
measure() {
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" $pin "$@" >/dev/null 2>&1 || echo "$name failed" >&2
  read -r seconds kb < "$work/time"
  echo "$name $seconds $kb" >> "$work/results"
}

report() {
  awk -v l="$lines" '{ n[NR] = $1; s[NR] = $2; k[NR] = $3; if ($1 == "webalizer") w = $2 }
    END { for (i = 1; i <= NR; i++) {
            ratio = (w > 0 ? sprintf("%5.2f x webalizer", s[i] / w) : "");
            if (n[i] ~ /^report/) printf "%-15s %7.2f s %8d KB (report from the cache only) %s\n", n[i], s[i], k[i], ratio;
            else printf "%-15s %7.2f s %8d KB %10.0f lines/s %s\n", n[i], s[i], k[i], (s[i] > 0 ? l / s[i] : 0), ratio } }' \
    "$work/results"
}

i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  rm -f "$work/results"
  rm -rf "$work/xdg" "$work/w" && mkdir -p "$work/xdg" "$work/w"
  XDG_DATA_HOME="$work/xdg" HOME="$work" measure norvale "$driver" --logs "$work/access.log" --name bench
  # The same cache again: nothing new to read, the report alone.
  XDG_DATA_HOME="$work/xdg" HOME="$work" measure report "$driver" --logs "$work/access.log" --name bench
  # The multithreaded mode from scratch (it writes the same cache).
  rm -rf "$work/xdg" && mkdir -p "$work/xdg"
  XDG_DATA_HOME="$work/xdg" HOME="$work" measure norvale-threads "$driver" --logs "$work/access.log" --name bench \
    --threads
  command -v webalizer >/dev/null && measure webalizer webalizer -c /dev/null -Q -o "$work/w" -F clf "$work/access.log"
  command -v analog >/dev/null && measure analog analog -G +C"LOGFORMAT COMBINED" +C"LOGFILE $work/access.log" \
    +C"OUTFILE $work/analog.html"
  command -v goaccess >/dev/null && measure goaccess goaccess "$work/access.log" --log-format=COMBINED \
    --no-global-config -o "$work/goaccess.html"
  report
done
