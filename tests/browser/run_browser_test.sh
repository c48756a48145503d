#!/bin/sh
# Writes the sample reports and checks them in headless Chromium.
#   run_browser_test.sh <make_sample_report> <template folder> <test folder>
# Without Chromium or playwright-core the test is skipped (exit 77), unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead (CI sets it).
set -e
generator=$1
templates=$2
here=$3
. "$here/needs_browser.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/nvlreport.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$generator" "$templates" "$out"
node "$here/check_report.mjs" "$out"
