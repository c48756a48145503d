#!/bin/bash
# The mask `access.log` alone (a mask naming one log, no wildcard) through
# the real logrotate with its naming options: `create`, `copytruncate`,
# `dateext` with several `dateformat`s, `extension .log`, `olddir`, each with
# `compress` and `delaycompress`. The headless driver analyses the log
# between rotations, with and without --threads; the server writes between
# an analysis and the next rotation, so those lines lie in the rotated file
# only. After every run the report's Total Hits must be every line written,
# and no note may call the live log edited.
#
#   logrotate_single_mask_test.sh ANALYZE_PROFILE [CASE...]
#
# Three cases follow the rotated files under wildcard masks instead, and
# mask each rotation's addresses before the next run: its lines are judged
# within the log's family, which must hold logrotate's names.
#
# Prints one line per case and mode and fails on any mismatch.
# NVL_KEEP_WORK=1 keeps the temporary folder and prints its path.
set -u

driver=${1:?usage: logrotate_single_mask_test.sh ANALYZE_PROFILE [CASE...]}
shift
picked=" $* "

work_name=nvlsingle
# shellcheck source=logrotate_common.sh
. "$(dirname "$0")/logrotate_common.sh"

# A line every 10 seconds: no line shares a second with another.
make_spaced_lines() { # FIRST COUNT TIME
  make_lines "$1" "$2" "$3" 10
}

# Each case: its name, the options of logrotate's configuration (';' for a
# line break), the masks (relative to the logs' folder; ';' between them)
# and the steps: wN the server writes N lines, run an analysis, rot
# logrotate -f (a second later: a date format's %s differs), mask the
# addresses of the rotated logs not packed yet masked in place (the newest
# rotation, with delaycompress). Every case rotates more often than it
# keeps logs. The cases under a wildcard follow each rotation's file by its
# family, as they mask it.
plain="w60 run w30 rot w40 run w25 rot w20 run w10 run w15 rot rot w5 run w30 rot run"
masked="w60 run w30 rot mask w40 run w25 rot mask w20 run w10 run w15 rot rot mask w5 run w30 rot mask run"
cases=(
  "create|create;rotate 2|access.log|$plain"
  "copytruncate|copytruncate;rotate 2|access.log|$plain"
  "dateext|dateext;dateformat -%Y%m%d-%s;rotate 2|access.log|$plain"
  "dateformat-dots|dateext;dateformat .%Y-%m-%d_%s;rotate 2|access.log|$plain"
  "extension|create;extension .log;rotate 2|access.log|$plain"
  "extension-dateext|create;extension .log;dateext;dateformat -%Y%m%d%s;rotate 2|access.log|$plain"
  "olddir|create;olddir old;rotate 2|access.log|$plain"
  "extension-masked|create;extension .log;rotate 2|access*|$masked"
  "dateformat-masked|dateext;dateformat _%Y-%m-%d-%s;rotate 2|access.log*|$masked"
  "olddir-masked|create;olddir old;rotate 2|access.log;old/access.log*|$masked"
)

play_case() { # CASE MODE OUT
  local name options masks steps dir logs xdg state conf written=0 number=0 clock=$start_time runs=0 wrong= word result
  IFS='|' read -r name options masks steps <<< "$1"
  dir="$work/$name.$2"
  logs="$dir/logs" xdg="$dir/xdg" state="$dir/logrotate.state" conf="$dir/logrotate.conf"
  mkdir -p "$logs/old" "$xdg"
  {
    echo "$logs/access.log {"
    tr ';' '\n' <<< "$options" | sed 's/^/    /'
    printf '    compress\n    delaycompress\n    missingok\n}\n'
  } > "$conf"
  : > "$logs/access.log"
  local paths= mask
  IFS=';' read -ra masks <<< "$masks"
  for mask in "${masks[@]}"; do
    paths="${paths:+$paths;}$logs/$mask"
  done
  local threads=()
  [ "$2" = threads ] && threads=(--threads)
  for word in $steps; do
    case $word in
      w*)
        make_spaced_lines "$((number + 1))" "${word#w}" "$((clock + 10))" >> "$logs/access.log"
        number=$((number + ${word#w}))
        clock=$((clock + ${word#w} * 10))
        written=$((written + ${word#w}))
        ;;
      mask)
        local file
        for file in "$logs"/access?* "$logs"/old/access*; do
          case $file in
            "$logs/access.log" | *.gz | *\*) ;;
            *) sed -i -E 's/^([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+ /\1.0 /' "$file" ;;
          esac
        done
        ;;
      rot)
        sleep 1
        "$logrotate" -f -s "$state" "$conf" 2> "$dir/logrotate.err" || wrong="$wrong; logrotate failed: $(head -c 300 "$dir/logrotate.err")"
        ;;
      run)
        runs=$((runs + 1))
        XDG_DATA_HOME="$xdg" HOME="$xdg" "$driver" --logs "$paths" --name Site "${threads[@]}" \
          > "$xdg/run$runs.out" 2> "$xdg/run$runs.err"
        result=$(tail -n 1 "$xdg/run$runs.out")
        local status total notes
        status=$(printf '%s\n' "$result" | tr '\t' '\n' | sed -n 's/^status=//p' | head -n 1)
        notes=$(printf '%s\n' "$result" | tr '\t' '\n' | sed -n 's/^notes=//p' | head -n 1)
        total=$(report_total_hits "$result")
        [ "$total" = -1 ] && total=
        [ "$status" = ok ] || wrong="$wrong; run $runs: status $status"
        [ "$total" = "$written" ] || wrong="$wrong; run $runs: total ${total:-none}, expected $written"
        case $notes in
          *"access.log edited"*) wrong="$wrong; run $runs: $notes" ;;
        esac
        ;;
    esac
  done
  local verdict=ok
  [ -z "$wrong" ] || verdict="FAIL$wrong"
  printf '%-20s %-8s %6d %8s  %s\n' "$name" "$2" "$written" "${total:-none}" "$verdict" > "$3"
  [ -z "$wrong" ]
}

picked_cases=()
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  if [ "$picked" != "  " ] && [[ $picked != *" $name "* ]]; then
    continue
  fi
  picked_cases+=("$entry")
done
play_cases "$(printf '%-20s %-8s %6s %8s  %s' case mode lines total result)" '  ok$' "${picked_cases[@]}"
