#!/bin/sh
# Analyses a generated log into a report in German and checks in headless
# Chromium that a reader sees German texts.
#   run_language_browser_test.sh <make_analysis_report> <test folder>
# Skipped (exit 77) without Chromium or playwright-core, unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead.
set -e
generator=$1
here=$2
. "$here/needs_browser.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/nvllanguage.XXXXXX")
trap 'rm -rf "$out"' EXIT
"$generator" "$out" German
node "$here/check_language_report.mjs" "$out/Report"
