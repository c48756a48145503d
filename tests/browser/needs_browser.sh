# Sourced by the browser tests with $here set to this folder: exits 77 (the
# test is skipped) when Chromium, node or playwright-core is missing, unless
# NVL_REQUIRE_BROWSER=1 asks for a failure instead (CI sets it).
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
