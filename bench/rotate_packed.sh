#!/bin/sh
# Times the run after a logrotate of packed logs: a first run reads
# access.log.4.gz ... access.log.1.gz and access.log (LINES generated
# combined lines split over the five), then the logs are rotated as
# logrotate does without delaycompress (the oldest dropped, every .gz
# renamed one up, access.log packed into access.log.1.gz, a new access.log
# of 1 % of the lines) and the second run is timed RUNS times (the cache of
# the first run and the rotated logs are put back before each). Nothing but
# the new access.log holds new lines, so a second run that unpacks the
# renamed logs to know them spends its time there.
#
#   bench/rotate_packed.sh [LINES] [RUNS] [DRIVER...]
#
# DRIVER is a release build of tools/analyze_profile (default
# build/release/bin/analyze_profile); several drivers, e.g. the builds of
# two commits, are timed in the same run, their runs taking turns. Prints
# per driver the first run and every second run (wall seconds, peak
# resident memory, the run's counts). Everything is written below a
# temporary folder (TMPDIR, else /tmp) that is removed at the end.
set -e
lines=${1:-2000000}
runs=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- "$here/build/release/bin/analyze_profile"
. "$here/bench/driver_timing.sh"
check_drivers "$@"
work=$(mktemp -d "${TMPDIR:-/tmp}/nvlrotate.XXXXXX")
trap 'rm -rf "$work"' EXIT
added=$((lines / 100))
python3 "$here/bench/gen_log.py" --lines $((lines + added)) --seed 1 "$work/all.log"
part=$((lines / 5))
mkdir -p "$work/before" "$work/after"
# Oldest first: access.log.4 holds the first fifth.
split -l "$part" -d -a 1 "$work/all.log" "$work/part."
for i in 4 3 2 1; do
  mv "$work/part.$((4 - i))" "$work/before/access.log.$i"
  gzip -6 -n "$work/before/access.log.$i"
done
mv "$work/part.4" "$work/before/access.log"
cat "$work"/part.* > "$work/added.part" 2>/dev/null || : > "$work/added.part"
rm -f "$work"/part.* "$work/all.log"
# The same logs after the rotation: the files keep their bytes and times.
cp -a "$work/before/." "$work/after/"
rm "$work/after/access.log.4.gz"
for i in 3 2 1; do
  mv "$work/after/access.log.$i.gz" "$work/after/access.log.$((i + 1)).gz"
done
mv "$work/after/access.log" "$work/after/access.log.1"
gzip -6 -n "$work/after/access.log.1"
cp "$work/added.part" "$work/after/access.log"
echo "logs: $lines lines in 4 .gz of $(du -k "$work/before/access.log.1.gz" | cut -f1) KB each and access.log;" \
  "after the rotation access.log holds $added new lines"

n=0
for driver in "$@"; do
  n=$((n + 1))
  rm -rf "$work/logs" && cp -a "$work/before" "$work/logs"
  mkdir -p "$work/xdg$n"
  XDG_DATA_HOME="$work/xdg$n" HOME="$work" measure "driver $n first run" "$driver" --logs "$work/logs/access.log*" \
    --name bench
  cp -a "$work/xdg$n" "$work/kept$n"
done
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  n=0
  for driver in "$@"; do
    n=$((n + 1))
    rm -rf "$work/xdg$n" "$work/logs" && cp -a "$work/kept$n" "$work/xdg$n" && cp -a "$work/after" "$work/logs"
    XDG_DATA_HOME="$work/xdg$n" HOME="$work" measure "driver $n after the rotation" "$driver" \
      --logs "$work/logs/access.log*" --name bench
  done
done
list_drivers "$@"
