#!/bin/sh
# Runs a test with a fresh XDG_DATA_HOME and HOME that are removed afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/nvltest.XXXXXX") || exit 1
mkdir -p "$dir/data" "$dir/home"
XDG_DATA_HOME="$dir/data" HOME="$dir/home" "$@"
rc=$?
rm -rf "$dir"
exit $rc
