#!/bin/sh
# Analyses a generated log (or the given one) into a report split by time
# ranges and checks it in headless Chromium.
#   run_analysis_browser_test.sh <make_analysis_report> <test folder> [<log> <total hits>]
# A given log that does not exist skips the test.
# Skipped (exit 77) without Chromium or playwright-core, unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead.
set -e
generator=$1
here=$2
. "$here/needs_browser.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/nvlanalysis.XXXXXX")
trap 'rm -rf "$out"' EXIT
if [ -n "$3" ]; then
  if [ ! -f "$3" ]; then
    echo "no $3" >&2
    exit 77
  fi
  "$generator" "$out" --log "$3"
  node "$here/check_analysis_report.mjs" "$out/Report" "$4"
else
  "$generator" "$out"
  node "$here/check_analysis_report.mjs" "$out/Report"
fi
