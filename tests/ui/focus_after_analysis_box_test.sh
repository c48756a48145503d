#!/bin/sh
# The keyboard keeps its window after the box that ends an analysis: the real
# nvllite on a private X server under a window manager (openbox), driven by
# keys (xdotool) as a user would. Each of the three boxes an analysis can end
# with is closed by Enter and followed by F5, which must start the next
# analysis from the profile list:
#   - "Cannot open report": a launcher first on PATH that fails (exit 4) and
#     writes each call to a file;
#   - "There are no log files to analyze": logs only on an FTP server;
#   - "... don't contain any information": a text file that is not a log.
# Keys go to whichever window has the focus, as a user's do: a lost focus
# shows as an F5 that starts nothing.
#   focus_after_analysis_box_test.sh <nvllite> [rounds]
# Every wait polls with a generous limit, for slow machines.
set -u
nvllite=$1
rounds=${2:-20}

work=$(mktemp -d "${TMPDIR:-/tmp}/nvlfocus.XXXXXX") || exit 1
. "$(dirname "$0")/x_session.sh"

window_list() {
  xdotool search --onlyvisible --classname nvllite 2>/dev/null | while read -r w; do
    echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xdotool getwindowgeometry "$w" 2>/dev/null |
      sed -n 's/.*Geometry: //p')"
  done
}

fail() {
  echo "FAIL: $*"
  echo "--- windows shown:"
  window_list
  active=$(xdotool getactivewindow 2>/dev/null)
  echo "--- active window: ${active:-none} \"$(xdotool getwindowname "$active" 2>/dev/null)\""
  echo "--- launcher calls: $(launcher_calls)"
  echo "--- program's stderr:"
  head -n 60 "$work/app.err" 2>/dev/null
  exit 1
}

start_x_server
mkdir -p "$work/logs"
recording_launcher 4
launcher_calls() { [ -f "$work/opened" ] && wc -l < "$work/opened" || echo 0; }

log="$work/logs/access.log"
printf '%s\n' \
  '10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] "GET /index.html HTTP/1.1" 200 1200 "-" "Mozilla/5.0 Firefox/121.0"' \
  '10.0.0.2 - - [10/Dec/2025:11:00:00 +0000] "GET /about.html HTTP/1.1" 200 900 "-" "curl/8.4.0"' > "$log"
notes="$work/logs/notes.txt"
printf '%s\n' 'Shopping list' 'milk, bread and eggs' 'call the plumber on Monday' > "$notes"

# The three profiles, listed in this order (by name).
profiles="$work/data/Norvale Lite/Profiles"
mkdir -p "$profiles"
printf '[Profile]\nName=A launcher fails\n[Logs]\nSource=0\nFilePath=%s\n' "$log" > "$profiles/a.pfl"
printf '[Profile]\nName=B logs on FTP\n[Logs]\nSource=1\nFTPServer=ftp.example.com\nFTPPath=/logs/access.log\n' \
  > "$profiles/b.pfl"
printf '[Profile]\nName=C not a log\n[Logs]\nSource=0\nFilePath=%s\n' "$notes" > "$profiles/c.pfl"

start_window_manager

start_program

wait_for 120 shown "Norvale Lite" || fail "the main window did not show"
main=$(window_named "Norvale Lite")
xdotool windowactivate --sync "$main"
main_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$main" ]; }
wait_for 30 main_active || fail "the main window did not take the focus"

# The box of this round: a window of its title that is not the analysis
# dialog. That dialog (about 410 px wide: its progress bar's 380 and the
# margins) is titled "Analysis" until it names the log it reads, so a window
# of that title counts only when wider: the boxes titled so hold a path in
# the test's folder and take 470 px or more. A box of another title counts
# at any width (a box is as wide as its longest line, up to 500 px).
box() {
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    width=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    if [ "$1" != "Analysis" ] || [ "${width:-0}" -ge 430 ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
box_shown() { box "$1" >/dev/null; }
box_gone() { ! box "$1" >/dev/null; }
only_main() { [ "$(xdotool search --onlyvisible --classname nvllite | wc -l)" -eq 1 ]; }

# rounds_of ROW TITLE: selects the profile of ROW with the arrow keys, then
# F5 -> the box -> Enter, again and again. The first F5 of each profile
# follows the arrow keys, every other one a box closed by Enter.
rounds_of() {
  row=$1
  title=$2
  xdotool key Home
  i=0
  while [ "$i" -lt "$row" ]; do xdotool key Down; i=$(( i + 1 )); done
  round=1
  while [ "$round" -le "$rounds" ]; do
    calls=$(launcher_calls)
    xdotool key F5
    wait_for 60 box_shown "$title" ||
      fail "profile row $row, round $round: F5 started no analysis (no \"$title\" box), $((round - 1)) rounds reached"
    if [ "$row" -eq 0 ]; then
      [ "$(launcher_calls)" -gt "$calls" ] || fail "round $round: the launcher was not called"
    fi
    # Enter goes to the box, which has the focus as it shows.
    the_box=$(box "$title")
    box_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$the_box" ]; }
    wait_for 30 box_active || fail "profile row $row, round $round: the box did not take the focus"
    xdotool key Return
    wait_for 60 box_gone "$title" || fail "profile row $row, round $round: Enter did not close the box"
    wait_for 60 only_main || fail "profile row $row, round $round: the analysis did not end"
    # The window manager hands the focus back to the main window a moment
    # after the box is gone; a user's next key comes later than that, the
    # test's must too. A focus that never comes back fails here.
    wait_for 30 main_active ||
      fail "profile row $row, round $round: the main window did not take the focus back"
    echo "profile row $row: round $round reached"
    round=$(( round + 1 ))
  done
}

rounds_of 0 "Report"
rounds_of 1 "Analysis"
rounds_of 2 "Analysis"
echo "ok: $rounds rounds of each box, every F5 after Enter started the next analysis"
exit 0
