#!/bin/bash
# The report's Total Hits through what logrotate and the usual privacy steps
# do to a site's logs between analyses: the real logrotate (its own state
# file and configuration in a temporary folder) rotates, packs and deletes,
# sed and awk mask or hash the addresses in place, a copy is made, a line is
# cut from the head, a packed log is cut short or has a byte changed; the
# headless driver analyses the logs between these steps, with and without
# --threads. Whatever happened to the files, the report must count every
# line written once: after every run Total Hits is the number of lines
# written so far (less those of a packed log that was damaged before any
# run read it, which cannot be trusted).
#
#   logrotate_table_test.sh ANALYZE_PROFILE [ROW...]
#
# Prints one line per row and mode (row, lines written, expected, the
# report's Total Hits, mode) and fails on any mismatch. ROW picks rows by
# their number (e.g. 4b). NVL_ROTATE_JOBS cases run side by side (4);
# NVL_KEEP_WORK=1 keeps the temporary folder and prints its path.
set -u

driver=${1:?usage: logrotate_table_test.sh ANALYZE_PROFILE [ROW...]}
shift
picked=" $* "

# logrotate is a dependency of the tests (scripts/deps installs it): a
# machine without it must not pass by skipping the table.
logrotate=$(command -v logrotate || { [ -x /usr/sbin/logrotate ] && echo /usr/sbin/logrotate; })
if [ -z "$logrotate" ]; then
  echo "FAIL: logrotate is not installed (scripts/deps installs it)" >&2
  exit 1
fi
if [ ! -x "$driver" ]; then
  echo "FAIL: no driver at $driver" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nvlrotate.XXXXXX") || exit 1
# NVL_KEEP_WORK=1 keeps the logs, caches and reports to look at.
[ -n "${NVL_KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
# logrotate run as root refuses a configuration or a log folder that others
# may write to.
chmod 700 "$work"
umask 022

# The font library behind the report's charts keeps its caches to the end
# of the process; that is no fault of the analysis looked at here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
export LC_ALL=C

# 2026-03-02 00:00:00 UTC: the first line of every scenario.
start_time=1772409600

# ------------------------------------------------------------------ lines

# Writes COUNT combined-format lines to stdout, the first numbered FIRST at
# the Unix time TIME, each STEP seconds after the one before. Every line has
# a URL of its own; the addresses vary in length and never end in .0, so
# masking their last octet changes every line.
make_lines() { # FIRST COUNT TIME STEP [URL-PREFIX URL-SUFFIX BYTES]
  awk -v first="$1" -v count="$2" -v t0="$3" -v step="$4" \
      -v prefix="${5:-/page/}" -v suffix="${6:-.html}" -v bytes="${7:-0}" '
    function stamp(t,    z, era, doe, yoe, y, doy, mp, d, m, s) {
      # Days to the civil date (proleptic Gregorian), UTC.
      z = int(t / 86400) + 719468
      era = int(z / 146097)
      doe = z - era * 146097
      yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
      y = yoe + era * 400
      doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
      mp = int((5 * doy + 2) / 153)
      d = doy - int((153 * mp + 2) / 5) + 1
      m = mp < 10 ? mp + 3 : mp - 9
      if (m <= 2) y++
      s = t % 86400
      return sprintf("%02d/%s/%04d:%02d:%02d:%02d +0000", d, mon[m], y,
                     int(s / 3600), int(s % 3600 / 60), s % 60)
    }
    BEGIN {
      split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", mon, " ")
      for (i = 0; i < count; i++) {
        n = first + i
        addr = (n * 37 % 223 + 1) "." (n * 11 % 250) "." (n * 7 % 100) "." (n % 250 + 2)
        size = bytes > 0 ? bytes : 500 + n % 4000
        printf "%s - - [%s] \"GET %s%06d%s HTTP/1.1\" 200 %d \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n",
               addr, stamp(t0 + i * step), prefix, n, suffix, size
      }
    }'
}

# ------------------------------------------------------------------ a scenario

# State of the scenario being played: its folders, the lines written, the
# lines that a damaged packed log took with it, the number and time of the
# last line written, the last run's result line.
logs= xdg= state= conf=
written=0 lost=0 number=0 clock=0
result= runs=0 wrong=

field() { # NAME: one field of the last run's result line
  printf '%s\n' "$result" | tr '\t' '\n' | sed -n "s/^$1=//p" | head -n 1
}

total_hits() { # the report's Total Hits as the reader sees it
  local report page
  report=$(field report)
  page="$(dirname "$report")/index_files/General_Statistics.htm"
  [ -f "$page" ] || page=$report
  [ -f "$page" ] || { echo -1; return; }
  tr '\n' ' ' < "$page" | sed 's/<[^>]*>/ /g' | grep -o 'Total Hits[^0-9]*[0-9][0-9,]*' | head -n 1 |
    sed 's/.*[^0-9,]//' | tr -d , | grep . || echo -1
}

step_write() { # COUNT [STEP]: the server logs COUNT requests
  local count=$1 every=${2:-10}
  make_lines "$((number + 1))" "$count" "$((clock + every))" "$every" >> "$logs/access.log"
  number=$((number + count))
  clock=$((clock + count * every))
  written=$((written + count))
}

step_early() { # SECONDS: a long download logged with the time it began
  make_lines "$((number + 1))" 1 "$((clock - $1))" 0 /downloads/image- .iso 734003200 >> "$logs/access.log"
  number=$((number + 1))
  written=$((written + 1))
}

step_run() { # MODE: one analysis, and the report's total checked
  local mode=$1 expected total
  runs=$((runs + 1))
  if [ "$mode" = threads ]; then
    set -- --threads
  else
    set --
  fi
  XDG_DATA_HOME="$xdg" HOME="$xdg" "$driver" --logs "$logs/access.log*" --name Site "$@" \
    > "$xdg/run$runs.out" 2> "$xdg/run$runs.err"
  result=$(tail -n 1 "$xdg/run$runs.out")
  expected=$((written - lost))
  if [ "$(field status)" != ok ]; then
    wrong="$wrong; run $runs: status $(field status) $(field error)"
    return
  fi
  total=$(total_hits)
  [ "$total" = "$expected" ] || wrong="$wrong; run $runs: total $total, expected $expected"
}

step_rotate() {
  "$logrotate" -f -s "$state" "$conf" || wrong="$wrong; logrotate failed"
}

step_mask() { # FILE: the last octet of every address made 0, in place
  sed -i -E 's/^([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+ /\1.0 /' "$logs/$1"
}

step_hash() { # FILE: every address replaced by a hash of 16 hex digits,
  # longer than any address, so that every line changes its length
  awk 'BEGIN { for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i }
    {
      a = $1; h1 = 7; h2 = 11
      for (i = 1; i <= length(a); i++) {
        c = ord[substr(a, i, 1)]
        h1 = (h1 * 131 + c) % 2147483629
        h2 = (h2 * 257 + c) % 2147483587
      }
      print sprintf("%08x%08x", h1, h2) substr($0, length(a) + 1)
    }' "$logs/$1" > "$logs/$1.tmp" && mv "$logs/$1.tmp" "$logs/$1"
}

step_cut() { # FILE: a packed log cut short (half of it kept)
  local size
  size=$(stat -c %s "$logs/$1")
  truncate -s "$((size / 2))" "$logs/$1"
}

step_flip() { # FILE: one byte in the middle of a packed log's data changed;
  # its lines can no longer be trusted, none of them may count
  local size at byte
  lost=$((lost + $(zcat "$logs/$1" | wc -l)))
  size=$(stat -c %s "$logs/$1")
  at=$((size / 2))
  byte=$(od -An -tu1 -j "$at" -N1 "$logs/$1" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 0xff)))" | dd of="$logs/$1" bs=1 seek="$at" conv=notrunc status=none
}

# Plays one row in one mode: STEPS are words, see the table below.
play() { # ROTATE MODE STEPS
  local keep=$1 mode=$2 word arg words
  # Split into words without expanding a step's mask (rm:access.log.[0-9]*)
  # against the current folder.
  read -ra words <<< "$3"
  local dir="$work/$row.$mode"
  logs="$dir/logs" xdg="$dir/xdg" state="$dir/logrotate.state" conf="$dir/logrotate.conf"
  mkdir -p "$logs" "$xdg"
  cat > "$conf" <<EOF
$logs/access.log {
    rotate $keep
    compress
    delaycompress
    missingok
    nocreate
}
EOF
  written=0 lost=0 number=0 clock=$start_time result= runs=0 wrong=
  for word in "${words[@]}"; do
    arg=${word#*:}
    case $word in
      w[0-9]*@*) arg=${word#w}; step_write "${arg%@*}" "${arg#*@}" ;;
      w[0-9]*) step_write "${word#w}" ;;
      run) step_run "$mode" ;;
      rot) step_rotate ;;
      early:*) step_early "$arg" ;;
      clock:*) clock=$((clock - arg)) ;;
      mask:*) step_mask "$arg" ;;
      hash:*) step_hash "$arg" ;;
      cut:*) step_cut "$arg" ;;
      flip:*) step_flip "$arg" ;;
      cp:*) cp "$logs/${arg%%:*}" "$logs/${arg#*:}" ;;
      rm:*) rm -f "$logs"/$arg ;;
      head1:*) sed -i 1d "$logs/$arg" ;;
      note:*) field notes | grep -qF "${arg//_/ }" ||
                wrong="$wrong; run $runs: no note \"${arg//_/ }\" ($(field notes))" ;;
      warn:*) field warnings | grep -qF "$logs/$arg" ||
                wrong="$wrong; run $runs: no warning naming $arg ($(field warnings))" ;;
      *) echo "FAIL: unknown step $word" >&2; exit 1 ;;
    esac
  done
}

repeat() { # COUNT WORDS
  local i
  for ((i = 0; i < $1; i++)); do printf '%s ' "$2"; done
}

# ------------------------------------------------------------------ the table

# Each row: its number, the rotate count of logrotate's configuration, the
# lines the report must count in the end, a name, and its steps:
#   wN, wN@S   the server writes N lines, one every S seconds (10)
#   early:S    one long download logged at its start, S seconds before the
#              last line written
#   clock:S    the server's clock set S seconds back
#   run        an analysis; the report's Total Hits must be every line
#              written so far
#   rot        logrotate -f
#   mask:F     sed masks the last octet of every address in F
#   hash:F     every address in F replaced by a hash
#   cut:F      the packed log F cut short
#   flip:F     one byte of the packed log F changed
#   cp:F:G, rm:F, head1:F (sed -i 1d)
#   note:T     the last run noted T (_ for a space)
#   warn:F     the last run warned naming F
# Rows 1 to 3 go on for more days than logrotate keeps logs, and rows 4
# and 5 keep one or two: a counted log is always gone by the end, so a run
# that takes a log for an edit and builds the statistics again from the
# logs as they are shows in the total.
day='w60 run w30 rot mask:access.log.1'
hday='w60 run w30 rot hash:access.log.1'
early='w100@40 run rot w200@40 run rot'
rows=(
  "1|5|540|masked after each rotation|$(repeat 6 "$day") run"
  "2|5|540|hashed after each rotation|$(repeat 6 "$hday") run"
  "3|5|545|masked, then packed unseen|$(repeat 5 "$day") w60 run w30 rot mask:access.log.1 w5 rot run"
  "4a|1|321|first line 9 min early|$early early:540 w20 run"
  "4b|1|321|first line 30 min early|$early early:1800 w20 run"
  "4c|1|321|first line 1 h early|$early early:3600 w20 run"
  "4d|1|321|first line 2 h early|$early early:7200 w20 run"
  "5|2|4420|clock an hour behind|$(repeat 4 'w1000 run rot') clock:3600 w420 run"
  "6|5|1110|counted, packed, cut short|w500 run rot w500 run rot cut:access.log.2.gz w110 run"
  "7|5|1010|copied, grown, masked|w500 run cp:access.log:access.log.bak run note:Log_copied w510 mask:access.log run"
  "8|5|400|head line cut|w150 run rot w150 run rot w100 run rm:access.log.[0-9]* head1:access.log run"
  "9|5|50|packed log with a byte changed|w100 rot w50 rot flip:access.log.2.gz run warn:access.log.2.gz"
)

# One row in one mode, played in a subshell of its own: its line of the
# table goes to OUT, and the subshell fails when the row does.
play_case() { # ROW-ENTRY MODE OUT
  local keep figure name steps began verdict
  IFS='|' read -r row keep figure name steps <<< "$1"
  began=$SECONDS
  play "$keep" "$2" "$steps"
  # The row's figure is the lines its scenario writes (less a damaged packed
  # log's): a table edited out of step with its steps fails too.
  [ "$((written - lost))" = "$figure" ] ||
    wrong="$wrong; the scenario leaves $((written - lost)) lines, the row says $figure"
  verdict=ok
  [ -z "$wrong" ] || verdict="FAIL$wrong"
  printf '%-4s %-32s %-8s %8d %8d %8s  %s (%ds)\n' "$row" "$name" "$2" "$written" "$figure" "$(total_hits)" \
    "$verdict" "$((SECONDS - began))" > "$3"
  [ -n "${NVL_KEEP_WORK:-}" ] || rm -rf "$work/$row.$2"
  [ -z "$wrong" ]
}

# The cases run side by side, a few at a time (each run of the driver is a
# process of its own; most of a case's time is spent starting it and
# writing the report).
limit=${NVL_ROTATE_JOBS:-4}
cases=()
for entry in "${rows[@]}"; do
  row=${entry%%|*}
  if [ "$picked" != "  " ] && [[ $picked != *" $row "* ]]; then
    continue
  fi
  for mode in single threads; do
    out="$work/$row.$mode.line"
    cases+=("$out")
    while [ "$(jobs -rp | wc -l)" -ge "$limit" ]; do
      wait -n
    done
    play_case "$entry" "$mode" "$out" &
  done
done
wait
[ "${#cases[@]}" -gt 0 ] || { echo "FAIL: no row picked" >&2; exit 1; }

printf '%-4s %-32s %-8s %8s %8s %8s  %s\n' row scenario mode written expected total result
failed=0
for out in "${cases[@]}"; do
  if [ -s "$out" ]; then
    cat "$out"
    grep -q '  ok (' "$out" || failed=$((failed + 1))
  else
    echo "FAIL: no result for ${out##*/}"
    failed=$((failed + 1))
  fi
done
echo "rows and modes as expected: $((${#cases[@]} - failed)) of ${#cases[@]}"
[ -z "${NVL_KEEP_WORK:-}" ] || echo "work folder kept: $work"
[ "$failed" -eq 0 ]
