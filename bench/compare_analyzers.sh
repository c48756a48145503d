#!/bin/sh
# Times one analysis with report of three generated combined logs through the
# headless driver, single-threaded and in the multithreaded mode (--threads),
# and, on the same machine in the same run, through webalizer, analog and
# goaccess (those that are installed). The logs: the default one (few
# distinct texts), one of many distinct texts (gen_log.py --distinct, half as
# many pages as lines) and a long-tailed one (gen_log.py --zipf). Each run
# prints one line per log and program: wall seconds, peak resident memory,
# lines per second and the time as a ratio of webalizer's; the programs of a
# run follow each other, so that they share the machine's load. At the end,
# per log and program, the median of the runs' seconds, memory and ratios.
#
#   bench/compare_analyzers.sh [LINES] [RUNS]
#   PIN=0,1 LOGS="zipf distinct" bench/compare_analyzers.sh [LINES] [RUNS]
#
# With PIN set, every program runs on those CPUs only (taskset -c PIN); LOGS
# picks some of the logs (default distinct zipf); LOGDIR names a folder whose
# default.log, distinct.log and zipf.log (made as below) are used instead.
#
# Needs a release build of tools/analyze_profile (scripts/run builds the others;
# cmake --build build/release --target analyze_profile ChartoraL: the driver
# draws the charts through the chart library and fails without it). The peers are the
# Debian packages webalizer, analog and goaccess: run as root, the script
# installs those missing (apt-get); otherwise it times those installed.
# Everything is written below a temporary folder that is removed at the end.
set -e
lines=${1:-1000000}
runs=${2:-3}
logs=${LOGS:-default distinct zipf}
here=$(cd "$(dirname "$0")/.." && pwd)
driver=${ANALYZE_PROFILE:-$here/build/release/bin/analyze_profile}
[ -x "$driver" ] || { echo "no $driver" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/nvlcompare.XXXXXX")
trap 'rm -rf "$work"' EXIT
for log in $logs; do
  # LOGDIR: logs made earlier by the same commands (LOGDIR/<log>.log).
  if [ -n "$LOGDIR" ] && [ -f "$LOGDIR/$log.log" ]; then
    # A hard link or a copy: webalizer refuses to read through a symbolic link.
    ln "$LOGDIR/$log.log" "$work/$log.log" 2>/dev/null || cp "$LOGDIR/$log.log" "$work/$log.log"
    continue
  fi
  case $log in
    default) python3 "$here/bench/gen_log.py" --lines "$lines" --seed 1 "$work/$log.log" ;;
    distinct) python3 "$here/bench/gen_log.py" --lines "$lines" --distinct $((lines / 2)) --seed 1 "$work/$log.log" ;;
    zipf) python3 "$here/bench/gen_log.py" --lines "$lines" --zipf --seed 1 "$work/$log.log" ;;
    *) echo "unknown log $log (default, distinct or zipf)" >&2; exit 1 ;;
  esac
done

missing=""
for peer in webalizer analog goaccess; do
  command -v "$peer" >/dev/null || missing="$missing $peer"
done
if [ -n "$missing" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "installing$missing"
  apt-get install -y $missing >/dev/null || echo "could not install$missing" >&2
fi

pin=""
if [ -n "$PIN" ]; then
  pin="taskset -c $PIN"
  echo "pinned to CPUs $PIN"
fi

# Each run's results are printed when webalizer's time is known (the ratio).
measure() {
  name=$1
  shift
  # A failed run gives no figures: its time says nothing of the work asked.
  if ! /usr/bin/time -f "%e %M %U %S" -o "$work/time" $pin "$@" >/dev/null 2>&1; then
    echo "$name failed: no figures" >&2
    touch "$work/failed"
    return 0
  fi
  tail -n 1 "$work/time" | { read -r seconds kb user system
    echo "$log $name $seconds $kb $(echo "$user $system" | awk '{ print $1 + $2 }')" >> "$work/results"; }
}

# Wall time, and CPU time (user + system): on a busy machine the CPU time of
# a single-threaded program is the steadier figure.
report() {
  awk -v l="$lines" '{ n[NR] = $2; s[NR] = $3; k[NR] = $4; c[NR] = $5; if ($2 == "webalizer") { w = $3; wk = $4; wc = $5 } }
    END { for (i = 1; i <= NR; i++) {
            ratio = (w > 0 ? sprintf("%5.2f x webalizer", s[i] / w) : "");
            cpu = (wc > 0 ? sprintf("CPU %6.2f s %5.2f x", c[i], c[i] / wc) : "");
            mem = (wk > 0 ? sprintf("%5.2f x memory", k[i] / wk) : "");
            if (n[i] ~ /^report/) printf "  %-15s %7.2f s %8d KB (report from the cache only) %s\n", n[i], s[i], k[i], ratio;
            else printf "  %-15s %7.2f s %8d KB %10.0f lines/s %s %s %s\n", n[i], s[i], k[i], (s[i] > 0 ? l / s[i] : 0), ratio, cpu, mem } }' \
    "$work/results"
  # Kept with the run's ratios for the medians.
  awk '{ n[NR] = $1 " " $2; s[NR] = $3; k[NR] = $4; c[NR] = $5; if ($2 == "webalizer") { w = $3; wk = $4; wc = $5 } }
    END { for (i = 1; i <= NR; i++) printf "%s %s %s %s %s %s %s\n", n[i], s[i], k[i], (w > 0 ? s[i] / w : 0), (wk > 0 ? k[i] / wk : 0), c[i], (wc > 0 ? c[i] / wc : 0) }' \
    "$work/results" >> "$work/all"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  for log in $logs; do
    file="$work/$log.log"
    echo "run $i, $log log"
    rm -f "$work/results"
    rm -rf "$work/xdg" "$work/w" && mkdir -p "$work/xdg" "$work/w"
    XDG_DATA_HOME="$work/xdg" HOME="$work" measure norvale "$driver" --logs "$file" --name bench
    # The same cache again: nothing new to read, the report alone.
    XDG_DATA_HOME="$work/xdg" HOME="$work" measure report "$driver" --logs "$file" --name bench
    # The multithreaded mode from scratch (it writes the same cache).
    rm -rf "$work/xdg" && mkdir -p "$work/xdg"
    XDG_DATA_HOME="$work/xdg" HOME="$work" measure norvale-threads "$driver" --logs "$file" --name bench \
      --threads
    command -v webalizer >/dev/null && measure webalizer webalizer -c /dev/null -Q -o "$work/w" -F clf "$file"
    command -v analog >/dev/null && measure analog analog -G +C"LOGFORMAT COMBINED" +C"LOGFILE $file" \
      +C"OUTFILE $work/analog.html"
    command -v goaccess >/dev/null && measure goaccess goaccess "$file" --log-format=COMBINED \
      --no-global-config -o "$work/goaccess.html"
    report
  done
done

echo "medians of $runs runs, $lines lines (wall seconds, peak KB, CPU seconds; wall time, memory and CPU time as ratios of webalizer's)"
printf "%-9s %-15s %8s %9s %8s %7s %7s %7s\n" log program seconds KB cpu time memory cputime
for log in $logs; do
  for name in $(awk -v g="$log" '$1 == g { print $2 }' "$work/all" | awk '!seen[$0]++'); do
    s=$(awk -v g="$log" -v n="$name" '$1 == g && $2 == n { print $3 }' "$work/all" | median)
    k=$(awk -v g="$log" -v n="$name" '$1 == g && $2 == n { print $4 }' "$work/all" | median)
    r=$(awk -v g="$log" -v n="$name" '$1 == g && $2 == n { print $5 }' "$work/all" | median)
    m=$(awk -v g="$log" -v n="$name" '$1 == g && $2 == n { print $6 }' "$work/all" | median)
    c=$(awk -v g="$log" -v n="$name" '$1 == g && $2 == n { print $7 }' "$work/all" | median)
    cr=$(awk -v g="$log" -v n="$name" '$1 == g && $2 == n { print $8 }' "$work/all" | median)
    printf "%-9s %-15s %8.2f %9d %8.2f %7.2f %7.2f %7.2f\n" "$log" "$name" "$s" "$k" "$c" "$r" "$m" "$cr"
  done
done
# Some program failed: the table above lacks its figures, and so says the exit code.
[ ! -e "$work/failed" ] || exit 1
