#!/bin/sh
# Alt letters and F1 in the dialogs of the real nvllite, as its main() wires
# it, on a private X server under a window manager (openbox), driven by keys
# (xdotool) as a user would, with the GNOME theme's captions on the dialogs'
# buttons ("&OK", "&Cancel"):
#   - F2 on a profile, Alt with letters that no control underlines (among
#     them the Report page's letter, pressed on the General page), Enter:
#     the profile keeps its name;
#   - F1 in the profile editor, in the filter wizard and in the new-profile
#     wizard opens the help topic of the page shown, through the desktop's
#     launcher (a recording one first on PATH);
#   - on the Log Files page with the Apache format, "Custom..." takes a
#     letter of its own (M), and Alt+C is Cancel;
#   - in Table Properties the first Alt+C is Cancel too.
#   dialog_keys_test.sh <nvllite>
# Every wait polls with a generous limit, for slow machines.
set -u
nvllite=$1

work=$(mktemp -d "${TMPDIR:-/tmp}/nvlkeys.XXXXXX") || exit 1
. "$(dirname "$0")/x_session.sh"

fail() {
  echo "FAIL: $*"
  echo "--- windows shown:"
  xdotool search --onlyvisible --classname nvllite 2>/dev/null | while read -r w; do
    echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\""
  done
  active=$(xdotool getactivewindow 2>/dev/null)
  echo "--- active window: ${active:-none} \"$(xdotool getwindowname "$active" 2>/dev/null)\""
  echo "--- launcher calls:"
  cat "$work/opened" 2>/dev/null
  echo "--- profile:"
  tr -d '\r' < "$profile" 2>/dev/null | grep -m 1 "^Name="
  echo "--- program's stderr:"
  head -n 60 "$work/app.err" 2>/dev/null
  exit 1
}

start_x_server
# The GNOME theme underlines letters in the captions of OK and Cancel.
export QT_QPA_PLATFORMTHEME=gtk3
recording_launcher 0
mkdir -p "$work/logs"
log="$work/logs/access.log"
printf '%s\n' \
  '10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] "GET /index.html HTTP/1.1" 200 1200 "-" "Mozilla/5.0 Firefox/121.0"' \
  > "$log"
profiles="$work/data/Norvale Lite/Profiles"
mkdir -p "$profiles"
profile="$profiles/shop.pfl"
printf '[Profile]\nName=Shop\nDomain=example.com\n[Logs]\nSource=0\nFilePath=%s\n' "$log" > "$profile"

start_window_manager

start_program
wait_for 120 shown "Norvale Lite" || fail "the main window did not show"
main=$(window_named "Norvale Lite")
xdotool windowactivate --sync "$main"
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
wait_for 30 active_is "$main" || fail "the main window did not take the focus"
xdotool key Home

# The dialog of this title is up and has the keyboard.
dialog=""
open_dialog() {
  wait_for 60 shown "$1" || fail "$2 opened no \"$1\" window"
  dialog=$(window_named "$1")
  wait_for 30 active_is "$dialog" || fail "\"$1\" did not take the focus"
}
calls() { [ -f "$work/opened" ] && wc -l < "$work/opened" || echo 0; }
# help_opens TOPIC WHERE: F1 hands the topic's page to the launcher, once.
help_opens() {
  before=$(calls)
  xdotool key F1
  more_calls() { [ "$(calls)" -gt "$before" ]; }
  wait_for 30 more_calls || fail "F1 in $2 opened no help"
  sleep 0.3
  [ "$(calls)" -eq $((before + 1)) ] || fail "F1 in $2 opened help $(( $(calls) - before )) times"
  case "$(tail -n 1 "$work/opened")" in
    file://*/Help/"$1") ;;
    *) fail "F1 in $2 opened $(tail -n 1 "$work/opened"), not $1" ;;
  esac
}

# On the General page, the name field has the focus: the stray letters
# type nothing into it, and Enter is OK.
xdotool key F2
open_dialog "Profile Properties" "F2"
xdotool key alt+q alt+j alt+z alt+x alt+y alt+t alt+shift+k alt+5
xdotool key Return
wait_for 30 not_shown "Profile Properties" || fail "Enter did not close the profile editor"
# (The profile's first Name= is its own; the file has Windows line ends.)
name=$(tr -d '\r' < "$profile" | grep -m 1 '^Name=')
[ "$name" = "Name=Shop" ] || fail "the stray Alt letters changed the profile's name to \"${name#Name=}\""
echo "ok: stray Alt letters left the profile's name as it was"

# F1 on the first and on the Filters page, and in the filter wizard.
wait_for 30 active_is "$main" || fail "the main window did not get the focus back"
xdotool key F2
open_dialog "Profile Properties" "F2"
sheet=$dialog
help_opens profileproperties_general.htm "the profile editor's General page"
xdotool key ctrl+Next ctrl+Next ctrl+Next ctrl+Next
help_opens profileproperties_filters.htm "the profile editor's Filters page"
xdotool key alt+a
open_dialog "New Filter" "Alt+A on the Filters page"
help_opens creating_filters.htm "the filter wizard"
xdotool key Escape
wait_for 30 not_shown "New Filter" || fail "Escape did not close the filter wizard"
wait_for 30 active_is "$sheet" || fail "the profile editor did not get the focus back"
echo "ok: F1 in the profile editor and the filter wizard opened their topics"

# The Log Files page with the Apache format: the custom format's letter
# opens it, and C is Cancel's alone.
xdotool key ctrl+Prior ctrl+Prior ctrl+Prior
xdotool key alt+t
xdotool key Home Down
xdotool key alt+m
open_dialog "Apache Log Format" "Alt+M on the Log Files page with the Apache format"
xdotool key Escape
wait_for 30 not_shown "Apache Log Format" || fail "Escape did not close the custom format"
wait_for 30 active_is "$sheet" || fail "the profile editor did not get the focus back"
xdotool key alt+c
wait_for 30 not_shown "Profile Properties" || fail "Alt+C did not press Cancel"
echo "ok: Alt+M opened the custom format, Alt+C is Cancel"

# Table Properties of a table with columns (Report > Custom report contents
# > Customize... > Activity Statistics > Daily > a table > Properties...): its letters keep clear of the theme's, so the first Alt+C
# is Cancel.
wait_for 30 active_is "$main" || fail "the main window did not get the focus back"
xdotool key F2
open_dialog "Profile Properties" "F2"
sheet=$dialog
xdotool key ctrl+Prior
xdotool key alt+n
sleep 0.5
xdotool key alt+z
open_dialog "Report Contents" "Alt+Z on the Report page"
contents=$dialog
# Down the rows under Daily until Properties... opens a table's (the
# charts come first).
xdotool key Home Down Right Down Right
item_shown() { shown "Chart Properties" || shown "Table Properties"; }
tries=0
while :; do
  tries=$((tries + 1))
  [ "$tries" -le 12 ] || fail "no table under Activity Statistics > Daily opened its properties"
  xdotool key Down alt+p
  wait_for 30 item_shown || fail "Alt+P opened no properties"
  shown "Table Properties" && break
  xdotool key Escape
  wait_for 30 active_is "$contents" || fail "Report Contents did not get the focus back"
done
open_dialog "Table Properties" "Alt+P on a table under Daily"
xdotool key alt+s
sleep 0.5
[ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ] || fail "Alt+S left Table Properties"
xdotool key alt+c
wait_for 30 not_shown "Table Properties" || fail "the first Alt+C did not press Cancel in Table Properties"
wait_for 30 active_is "$contents" || fail "Report Contents did not get the focus back"
xdotool key Escape
wait_for 30 active_is "$sheet" || fail "the profile editor did not get the focus back"
xdotool key Escape
wait_for 30 not_shown "Profile Properties" || fail "Escape did not close the profile editor"
echo "ok: Alt+C is Cancel in Table Properties, Alt+S its columns' box"

# The new-profile wizard.
wait_for 30 active_is "$main" || fail "the main window did not get the focus back"
xdotool key ctrl+n
open_dialog "Profile Properties" "Ctrl+N"
xdotool key alt+q alt+j
help_opens profileproperties_general.htm "the new-profile wizard"
xdotool key Escape
wait_for 30 not_shown "Profile Properties" || fail "Escape did not close the new-profile wizard"
echo "ok: F1 in the new-profile wizard opened its topic"
exit 0
