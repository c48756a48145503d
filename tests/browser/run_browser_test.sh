#!/bin/sh
# Writes the sample reports and checks them in headless Chromium.
#   run_browser_test.sh <make_sample_report> <template folder> <test folder>
# Without Chromium or playwright-core the test is skipped (exit 77), unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead (CI sets it).
set -e
generator=$1
templates=$2
here=$3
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
out=$(mktemp -d "${TMPDIR:-/tmp}/nvlreport.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$generator" "$templates" "$out"
node "$here/check_report.mjs" "$out"
