# Shared by the benchmarks that time tools/analyze_profile runs; sourced,
# with $work set to the benchmark's temporary folder.

# Stops unless every driver given is an executable.
check_drivers() {
  for driver in "$@"; do
    [ -x "$driver" ] || { echo "no $driver" >&2; exit 1; }
  done
}

# measure LABEL COMMAND...: runs the command and prints its wall seconds,
# peak resident memory and the counts of its result line.
measure() {
  label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$work/out" 2>/dev/null || echo "$label failed" >&2
  # The last line: a failing command adds a line before it.
  set -- $(tail -n 1 "$work/time")
  result=$(tr '\t' '\n' < "$work/out" | grep -E '^(status|lines|hits|seconds)=' | tr '\n' ' ')
  printf "%-40s %8.2f s %8d KB  %s\n" "$label" "$1" "$2" "$result"
}

# Names the drivers by their numbers in the lines above.
list_drivers() {
  n=0
  for driver in "$@"; do
    n=$((n + 1))
    echo "driver $n: $driver"
  done
}
