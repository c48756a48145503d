# Shared by the tests that drive the real nvllite on a private X server:
# sourced after the caller has set $work (an empty folder of its own),
# $nvllite and a fail function. Every wait polls with a generous limit, for
# slow machines.

app_pid=""
xvfb_pid=""
wm_pid=""

for tool in Xvfb xdotool openbox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed"; exit 1; }
done

# At the end, whatever ends it: the program, the window manager and the X
# server are stopped and the test's folder removed.
x_session_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap x_session_cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE

# wait_for SECONDS COMMAND...: polls every 0.1 s until COMMAND succeeds;
# fails at once when the program has ended.
wait_for() {
  limit=$(( $1 * 10 ))
  shift
  n=0
  while ! "$@" >/dev/null 2>&1; do
    n=$(( n + 1 ))
    [ "$n" -ge "$limit" ] && return 1
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
      return 1
    fi
    sleep 0.1
  done
  return 0
}

# A private X server (it writes its display number once it takes clients),
# and home, data, config and runtime folders of the test's own; programs in
# $work/bin come first on PATH.
start_x_server() {
  mkdir -p "$work/home" "$work/data" "$work/bin" "$work/run" "$work/config"
  chmod 700 "$work/run"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  wait_for 60 test -s "$work/display" || fail "Xvfb did not start"
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config"
  export PATH="$work/bin:$PATH"
}

# Starts nvllite. The X keyboard library copies counted, unterminated names
# with strndup, which is correct but fails AddressSanitizer's strict string
# checks: those checks are left out for the program on a real X server; the
# others stay.
start_program() {
  ASAN_OPTIONS=$(printf '%s' "${ASAN_OPTIONS:-}" | sed 's/strict_string_checks=1/strict_string_checks=0/')
  export ASAN_OPTIONS
  "$nvllite" >"$work/app.out" 2>"$work/app.err" &
  app_pid=$!
}

# A launcher first on PATH in place of the desktop's xdg-open: it writes
# each argument it gets to $work/opened and exits with the given code.
recording_launcher() {
  cat > "$work/bin/xdg-open" <<EOF
#!/bin/sh
for a in "\$@"; do printf '%s\n' "\$a" >> "$work/opened"; done
exit $1
EOF
  chmod +x "$work/bin/xdg-open"
}

window_named() { xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
shown() { [ -n "$(window_named "$1")" ]; }
not_shown() { [ -z "$(window_named "$1")" ]; }

# The window manager gives and takes the focus as on a desktop. It is
# running once it names itself on the root window.
start_window_manager() {
  openbox --sm-disable >"$work/wm.out" 2>&1 &
  wm_pid=$!
  wm_running() { xdotool get_desktop >/dev/null 2>&1; }
  wait_for 60 wm_running || fail "the window manager did not start"
}
