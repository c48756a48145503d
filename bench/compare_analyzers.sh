#!/bin/sh
# Times one analysis with report of a generated combined log through the
# headless driver and, on the same machine in the same run, through
# webalizer, analog and goaccess (those that are installed). Prints one
# line per program: wall seconds, peak resident memory and lines per second.
#
#   bench/compare_analyzers.sh [LINES] [RUNS]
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

measure() {
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || echo "$name failed" >&2
  read -r seconds kb < "$work/time"
  awk -v n="$name" -v s="$seconds" -v k="$kb" -v l="$lines" \
    'BEGIN { if (n == "report") printf "%-10s %7.2f s %8d KB (report from the cache only)\n", n, s, k;
            else printf "%-10s %7.2f s %8d KB %10.0f lines/s\n", n, s, k, (s > 0 ? l / s : 0) }'
}

i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  rm -rf "$work/xdg" "$work/w" && mkdir -p "$work/xdg" "$work/w"
  XDG_DATA_HOME="$work/xdg" HOME="$work" measure norvale "$driver" --logs "$work/access.log" --name bench
  # The same cache again: nothing new to read, the report alone.
  XDG_DATA_HOME="$work/xdg" HOME="$work" measure report "$driver" --logs "$work/access.log" --name bench
  command -v webalizer >/dev/null && measure webalizer webalizer -c /dev/null -Q -o "$work/w" -F clf "$work/access.log"
  command -v analog >/dev/null && measure analog analog -G +C"LOGFORMAT COMBINED" +C"LOGFILE $work/access.log" \
    +C"OUTFILE $work/analog.html"
  command -v goaccess >/dev/null && measure goaccess goaccess "$work/access.log" --log-format=COMBINED \
    --no-global-config -o "$work/goaccess.html"
done
