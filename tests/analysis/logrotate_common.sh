# Shared by the logrotate tests (sourced): the tools they need, their
# temporary folder and the lines the server writes. Set `driver` and
# `work_name` before sourcing it.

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

work=$(mktemp -d "${TMPDIR:-/tmp}/${work_name}.XXXXXX") || exit 1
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

# The awk function stamp(T): the Unix time T as a log line's time, UTC.
awk_stamp='
    function stamp(t,    z, era, doe, yoe, y, doy, mp, d, m, s) {
      if (!(1 in mon)) split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", mon, " ")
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
    }'

# Writes COUNT combined-format lines to stdout, the first numbered FIRST at
# the Unix time TIME, each STEP seconds after the one before; with RATE,
# RATE lines share each second, the first second already holding SLOT of
# them. Every line has a URL of its own; the addresses vary in length and
# never end in .0, so masking their last octet changes every line.
make_lines() { # FIRST COUNT TIME STEP [URL-PREFIX URL-SUFFIX BYTES RATE SLOT]
  awk -v first="$1" -v count="$2" -v t0="$3" -v step="$4" \
      -v prefix="${5:-/page/}" -v suffix="${6:-.html}" -v bytes="${7:-0}" \
      -v rate="${8:-1}" -v slot="${9:-0}" "$awk_stamp"'
    BEGIN {
      for (i = 0; i < count; i++) {
        n = first + i
        addr = (n * 37 % 223 + 1) "." (n * 11 % 250) "." (n * 7 % 100) "." (n % 250 + 2)
        size = bytes > 0 ? bytes : 500 + n % 4000
        printf "%s - - [%s] \"GET %s%06d%s HTTP/1.1\" 200 %d \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n",
               addr, stamp(t0 + int((slot + i) / rate) * step), prefix, n, suffix, size
      }
    }'
}

# Writes COUNT health checks, the first at the Unix time TIME, each STEP
# seconds after the one before, from the space-separated ADDRESSES in turn,
# the first from the FIRSTth of them (counting from 0): a balancer's lines,
# equal but for their address and time.
make_checks() { # COUNT TIME STEP ADDRESSES FIRST [PER]
  awk -v count="$1" -v t0="$2" -v step="$3" -v addresses="$4" -v first="$5" -v per="${6:-1}" "$awk_stamp"'
    BEGIN {
      n = split(addresses, addr, " ")
      for (i = 0; i < count; i++)
        printf "%s - - [%s] \"GET /health HTTP/1.1\" 200 2 \"-\" \"HealthCheck/1.0\"\n",
               addr[(first + i) % n + 1], stamp(t0 + int(i / per) * step)
    }'
}

# The report's Total Hits as the reader sees it, of a run whose result
# line is RESULT; -1 when there is none.
report_total_hits() { # RESULT
  local report page
  report=$(printf '%s\n' "$1" | tr '\t' '\n' | sed -n 's/^report=//p' | head -n 1)
  page="$(dirname "$report")/index_files/General_Statistics.htm"
  [ -f "$page" ] || page=$report
  [ -f "$page" ] || { echo -1; return; }
  tr '\n' ' ' < "$page" | sed 's/<[^>]*>/ /g' | grep -o 'Total Hits[^0-9]*[0-9][0-9,]*' | head -n 1 |
    sed 's/.*[^0-9,]//' | tr -d , | grep . || echo -1
}

# ------------------------------------------------------------------ cases

# Plays each ENTRY ("NAME|...") with `play_case ENTRY MODE OUT` in both
# thread modes, side by side, NVL_ROTATE_JOBS (4) at a time (each run of the
# driver is a process of its own; most of a case's time is spent starting
# it and writing the report). Then prints HEADER and every result line, and
# fails unless each of them holds OK.
# NVL_ROTATE_MODES=alternate plays each entry in one mode only, the modes
# taking turns entry by entry, so that every entry and both modes are
# played at half the cost (the test suite does so under the sanitizers;
# scripts/test-logrotate plays both modes of every entry).
play_cases() { # HEADER OK ENTRY...
  local header=$1 ok=$2 limit=${NVL_ROTATE_JOBS:-4} outs=() entry mode out failed=0 modes turn=0
  shift 2
  case ${NVL_ROTATE_MODES:-both} in
    both | alternate) ;;
    *) echo "FAIL: NVL_ROTATE_MODES must be both or alternate, not $NVL_ROTATE_MODES" >&2; return 1 ;;
  esac
  for entry in "$@"; do
    modes="single threads"
    if [ "${NVL_ROTATE_MODES:-both}" = alternate ]; then
      [ $((turn % 2)) -eq 0 ] && modes=single || modes=threads
      turn=$((turn + 1))
    fi
    for mode in $modes; do
      out="$work/${entry%%|*}.$mode.line"
      outs+=("$out")
      while [ "$(jobs -rp | wc -l)" -ge "$limit" ]; do
        wait -n
      done
      play_case "$entry" "$mode" "$out" &
    done
  done
  wait
  [ "${#outs[@]}" -gt 0 ] || { echo "FAIL: nothing picked" >&2; return 1; }
  echo "$header"
  for out in "${outs[@]}"; do
    if [ -s "$out" ]; then
      cat "$out"
      grep -q "$ok" "$out" || failed=$((failed + 1))
    else
      echo "FAIL: no result for ${out##*/}"
      failed=$((failed + 1))
    fi
  done
  echo "cases and modes as expected: $((${#outs[@]} - failed)) of ${#outs[@]}"
  [ -z "${NVL_KEEP_WORK:-}" ] || echo "work folder kept: $work"
  [ "$failed" -eq 0 ]
}
