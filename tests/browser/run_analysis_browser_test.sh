#!/bin/sh
# Analyses a generated log into a report split by time ranges and checks it
# in headless Chromium.
#   run_analysis_browser_test.sh <make_analysis_report> <test folder>
# Skipped (exit 77) without Chromium or playwright-core, unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead.
set -e
generator=$1
here=$2
chromium=${CHROMIUM:-/usr/bin/chromium}
missing=""
[ -x "$chromium" ] || missing="$chromium"
command -v node >/dev/null 2>&1 || missing="$missing node"
[ -d "$here/node_modules/playwright-core" ] || missing="$missing playwright-core (run 'npm ci' in $here)"
if [ -n "$missing" ]; then
  echo "browser test needs:$missing" >&2
  [ "${NVL_REQUIRE_BROWSER:-0}" = 1 ] && exit 1
  exit 77
fi
out=$(mktemp -d "${TMPDIR:-/tmp}/nvlanalysis.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$generator" "$out"
node "$here/check_analysis_report.mjs" "$out/Report"
