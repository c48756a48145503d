#!/bin/sh
# Analyses a generated log into a report split by time ranges and checks it
# in headless Chromium.
#   run_analysis_browser_test.sh <make_analysis_report> <test folder>
# Skipped (exit 77) without Chromium or playwright-core, unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead.
set -e
generator=$1
here=$2
. "$here/needs_browser.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/nvlanalysis.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$generator" "$out"
node "$here/check_analysis_report.mjs" "$out/Report"
