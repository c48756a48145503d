#!/bin/sh
# The program as its main() wires it: a real nvllite on a private X server,
# driven by keys (xdotool) as a new user would. Ctrl+N makes a profile for a
# log, F5 analyses it, and the finished report's index page must reach the
# desktop's launcher: a recording xdg-open first on PATH writes each
# argument it gets to a file. Nothing of the test program is injected.
#   report_opens_from_main_test.sh <nvllite>
# Every wait polls with a generous limit, for slow machines.
set -u
nvllite=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/nvlopen.XXXXXX") || exit 1
. "$(dirname "$0")/x_session.sh"

fail() {
  echo "FAIL: $*"
  echo "--- windows shown:"
  xdotool search --onlyvisible --classname nvllite 2>/dev/null | while read -r w; do
    echo "$w $(xdotool getwindowname "$w" 2>/dev/null)"
  done
  echo "--- recorded by xdg-open:"
  cat "$work/opened" 2>/dev/null
  echo "--- program's stderr:"
  head -n 60 "$work/app.err" 2>/dev/null
  exit 1
}

start_x_server
mkdir -p "$work/logs"
recording_launcher 0
log="$work/logs/access.log"
printf '%s\n' \
  '10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] "GET /index.html HTTP/1.1" 200 1200 "-" "Mozilla/5.0 Firefox/121.0"' \
  '10.0.0.2 - - [10/Dec/2025:11:00:00 +0000] "GET /about.html HTTP/1.1" 200 900 "-" "curl/8.4.0"' > "$log"

start_program
wait_for 120 shown "Norvale Lite" || fail "the main window did not show"
main=$(window_named "Norvale Lite")
xdotool windowfocus --sync "$main"

# Ctrl+N: the profile wizard. Name, domain, index page, Next; the log, Finish.
xdotool key --window "$main" ctrl+n 2>/dev/null || xdotool key ctrl+n
wait_for 60 shown "Profile Properties" || fail "Ctrl+N showed no wizard"
sheet=$(window_named "Profile Properties")
xdotool windowfocus --sync "$sheet"
xdotool key ctrl+a
xdotool type --delay 30 "Opened site"
xdotool key Tab
xdotool type --delay 30 "www.example.com"
xdotool key Tab ctrl+a
xdotool type --delay 30 "index.html"
xdotool key Return
xdotool type --delay 30 "$log"
xdotool key Return
wait_for 60 not_shown "Profile Properties" || fail "the wizard did not finish"
profiles="$work/data/Norvale Lite/Profiles"
wait_for 30 sh -c "ls '$profiles'/*.pfl" || fail "no profile was saved"

# F5 analyses the selected profile; the report opens at the end.
xdotool windowfocus --sync "$main"
xdotool key F5
report_written() { find "$work/data/Norvale Lite/Report" -name index.htm 2>/dev/null | grep -q .; }
wait_for 240 report_written || fail "no report was written"
report=$(find "$work/data/Norvale Lite/Report" -name index.htm | head -n 1)
# The run ends with the report opened: give it until only the main window is left.
only_main() { [ "$(xdotool search --onlyvisible --classname nvllite | wc -l)" -eq 1 ]; }
wait_for 120 only_main || fail "the analysis did not end"
wait_for 30 test -s "$work/opened" || fail "the finished report was not opened"
opened=$(cat "$work/opened")
[ "$opened" = "$report" ] || fail "xdg-open got \"$opened\", not the report $report"
echo "ok: xdg-open got $opened"
exit 0
