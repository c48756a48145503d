#!/bin/sh
# Analyses the real access log into a report and checks its pictures in
# headless Chromium.
#   run_real_log_browser_test.sh <make_real_log_report> <test folder> <access log> [screenshot folder]
# Skipped (exit 77) without the log, Chromium or playwright-core, unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead.
set -e
generator=$1
here=$2
log=$3
shots=${4:-}
if [ -n "${NVL_TEST_SHARED_DIR:-}" ]; then
  log="$NVL_TEST_SHARED_DIR/testlogs/apache_logs"
fi
if [ ! -f "$log" ]; then
  echo "no access log $log" >&2
  exit 77
fi
. "$here/needs_browser.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/nvlreallog.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$generator" "$out" "$log"
node "$here/check_real_log_report.mjs" "$out/Report" ${shots:+"$shots"}
