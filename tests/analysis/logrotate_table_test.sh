#!/bin/bash
# The report's Total Hits through what logrotate and the usual privacy steps
# do to a site's logs between analyses: the real logrotate (its own state
# file and configuration in a temporary folder) rotates, packs and deletes,
# sed and awk mask or hash the addresses in place, a copy is made, a line is
# cut from the head, a packed log is cut short or has a byte changed; the
# headless driver analyses the logs between these steps, with and without
# --threads. Whatever happened to the files, the report must count every
# line written once: after every run Total Hits is the number of lines
# written so far (less those of a packed log that was damaged before any
# run read it, which cannot be trusted), and no note may call a log edited
# that was only rotated, copied or emptied. The rows also play logrotate's
# other options and namings, a busy site whose rotation's second holds
# lines of both logs, late requests, the mask access.log alone, copies and
# the same files named by another path text.
#
#   logrotate_table_test.sh ANALYZE_PROFILE [ROW...]
#
# Prints one line per row and mode (row, lines written, expected, the
# report's Total Hits, mode) and fails on any mismatch. ROW picks rows by
# their number (e.g. 4b); without ROW, NVL_ROTATE_ALL=1 plays the spare
# variants of rows 10 on too (see the table). NVL_ROTATE_JOBS cases run side
# by side (4); NVL_KEEP_WORK=1 keeps the temporary folder and prints its path.
set -u

driver=${1:?usage: logrotate_table_test.sh ANALYZE_PROFILE [ROW...]}
shift
picked=" $* "

work_name=nvlrotate
# shellcheck source=logrotate_common.sh
. "$(dirname "$0")/logrotate_common.sh"

# ------------------------------------------------------------------ a scenario

# State of the scenario being played: its folders, the lines written, the
# lines that a damaged packed log took with it, the number and time of the
# last line written and how many lines its second holds, the file the
# server writes to, the path text of the analyses, logrotate's options,
# whether a step edited a log since the last run, the last run's result line.
# Every line written is kept in the journal too, in the order written, so
# that a later step can log one of them again after its log is gone.
logs= xdg= state= conf= journal=
written=0 lost=0 number=0 clock=0 insecond=0
target=access.log paths= options= edited=
result= runs=0 wrong=
query=0 user=0 checks=0 polls=0

log_to() { # FILE: stdin's lines appended to FILE (in the logs folder) and
  # to the journal
  tee -a "$journal" >> "$logs/$1"
}

field() { # NAME: one field of the last run's result line
  printf '%s\n' "$result" | tr '\t' '\n' | sed -n "s/^$1=//p" | head -n 1
}

total_hits() { # the report's Total Hits as the reader sees it
  report_total_hits "$result"
}

# The site's own fields on the lines written: with query:N every Nth line's
# URL has a query string (a campaign tag and the line's number), with user:N
# every Nth line names a signed-in user.
site_fields() {
  if [ "$query" = 0 ] && [ "$user" = 0 ]; then
    cat
    return
  fi
  awk -v q="$query" -v u="$user" '{
    n = $7; sub(/^[^0-9]*/, "", n); sub(/[^0-9].*$/, "", n); n += 0
    if (q > 0 && n % q == 0) sub(/\.html /, ".html?utm_source=feed\\&id=" n " ")
    if (u > 0 && n % u == 0) sub(/ - - \[/, " - user" n " [")
    print
  }'
}

step_write() { # COUNT [STEP]: the server logs COUNT requests
  local count=$1 every=${2:-10}
  make_lines "$((number + 1))" "$count" "$((clock + every))" "$every" | site_fields | log_to "$target"
  number=$((number + count))
  clock=$((clock + count * every))
  written=$((written + count))
  insecond=1
}

step_busy() { # COUNT RATE: a busy site logs COUNT requests, RATE a second;
  # the first ones share the second of the last line written while it holds
  # fewer than RATE
  local count=$1 rate=$2 last
  make_lines "$((number + 1))" "$count" "$clock" 1 /page/ .html 0 "$rate" "$insecond" | site_fields | log_to "$target"
  last=$((insecond + count - 1))
  number=$((number + count))
  clock=$((clock + last / rate))
  insecond=$((last % rate + 1))
  written=$((written + count))
}

step_early() { # SECONDS: a long download logged with the time it began
  make_lines "$((number + 1))" 1 "$((clock - $1))" 0 /downloads/image- .iso 734003200 | log_to "$target"
  number=$((number + 1))
  written=$((written + 1))
}

step_checks() { # COUNT: a monitor's health checks in the second of the last
  # line written, each from an address of its own (a balancer's nodes): the
  # lines are equal but for their address
  awk -v count="$1" -v first="$checks" -v t="$(date -u -d "@$clock" '+%d/%b/%Y:%H:%M:%S +0000')" '
    BEGIN {
      for (i = 0; i < count; i++)
        printf "10.9.%d.%d - - [%s] \"GET /health HTTP/1.1\" 200 2 \"-\" \"HealthCheck/1.0\"\n",
               int((first + i) / 200), (first + i) % 200 + 1, t
    }' | log_to "$target"
  checks=$((checks + $1))
  written=$((written + $1))
}

# The balancer's nodes, which take turns at the health checks: seven, so that
# an hour's 720 checks (one every 5 s) do not bring a node back to the same
# second; a check logged again an hour back is then equal but for its
# address to the one counted there.
nodes="10.0.0.11 10.0.0.12 10.0.0.13 10.0.0.14 10.0.0.15 10.0.0.16 10.0.0.17"

step_poll() { # COUNT EVERY: the balancer's health checks, one every EVERY
  # seconds after the last line written, its nodes taking turns (in the
  # order of the checks, whatever the server's clock says)
  make_checks "$1" "$((clock + $2))" "$2" "$nodes" "$polls" | log_to "$target"
  polls=$((polls + $1))
  clock=$((clock + $1 * $2))
  written=$((written + $1))
  insecond=1
}

step_balancer() { # COUNT FILES: the balancer's COUNT health checks from its
  # one address, one a second in the seconds after the last line written,
  # into each of the ,-separated FILES: the same lines in every server's log.
  # The clock stays, so that a server whose log is buffered can write the
  # same checks later (after a rotation).
  local file list
  IFS=',' read -ra list <<< "$2"
  for file in "${list[@]}"; do
    mkdir -p "$(dirname "$logs/$file")"
    make_checks "$1" "$((clock + 1))" 1 10.0.0.2 0 | log_to "$file"
    written=$((written + $1))
  done
}

step_twin() { # N: the Nth line written logged again at its own second from
  # another address: a long request logged with the time it began, equal but
  # for its address to a line counted long ago (its log may be gone by now)
  sed -n "${1}p" "$journal" |
    awk '{ a = $1 == "192.0.2.7" ? "192.0.2.8" : "192.0.2.7"; print a substr($0, length($1) + 1) }' |
    log_to "$target"
  written=$((written + 1))
}

step_scrub() { # COUNT FILES: the query strings of the first COUNT lines that
  # have one (every line's when COUNT is empty) removed in place, as a
  # privacy edit does
  # shellcheck disable=SC2086
  if [ -z "$1" ]; then
    sed -i -E 's/^([^"]*"[A-Z]+ [^ ?"]*)\?[^ "]*/\1/' "$logs"/$2
  else
    local file
    for file in "$logs"/$2; do
      awk -v left="$1" 'left > 0 && sub(/\?[^ "]*/, "") { left-- } { print }' "$file" > "$file.tmp" &&
        mv "$file.tmp" "$file"
    done
  fi
}

step_anon() { # FILES: the user field of every line blanked to -, in place
  # shellcheck disable=SC2086
  sed -i -E 's/^([^ ]+ [^ ]+) [^ []+ \[/\1 - [/' "$logs"/$1
}

step_run() { # MODE: one analysis, and the report's total checked
  local mode=$1 expected total
  runs=$((runs + 1))
  if [ "$mode" = threads ]; then
    set -- --threads
  else
    set --
  fi
  XDG_DATA_HOME="$xdg" HOME="$xdg" "$driver" --logs "${paths:-$logs/access.log*}" --name Site "$@" \
    > "$xdg/run$runs.out" 2> "$xdg/run$runs.err"
  result=$(tail -n 1 "$xdg/run$runs.out")
  expected=$((written - lost))
  if [ "$(field status)" != ok ]; then
    wrong="$wrong; run $runs: status $(field status) $(field error)"
    return
  fi
  total=$(total_hits)
  [ "$total" = "$expected" ] || wrong="$wrong; run $runs: total $total, expected $expected ($(field notes))"
  # A log rotated, copied or emptied is no log edited: a note may call
  # edited only the logs that a step changed since the last run.
  local note name
  while IFS= read -r note; do
    name=$(printf '%s\n' "$note" | sed -n 's/^\(.*\) edited: .*/\1/p')
    name=${name##*/}
    if { [ -n "$name" ] && [[ $edited != *" $name "* ]]; } ||
       { [[ $note =~ :\ ([0-9]+)\ logs\ edited\;\  ]] && [ "${BASH_REMATCH[1]}" -gt "$(wc -w <<< "$edited")" ]; }; then
      wrong="$wrong; run $runs: a rotation taken for an edit ($note)"
    fi
  done < <(field notes | sed 's/ | /\n/g')
  edited=
}

was_edited() { # FILES: names of the logs a step changed (a mask of names)
  local file
  # shellcheck disable=SC2086
  for file in "$logs"/$1; do
    [[ $edited == *" ${file##*/} "* ]] || edited="${edited:- }${file##*/} "
  done
}

step_paths() { # MASKS: the path text, its ;-separated masks in the logs folder
  local mask list
  IFS=';' read -ra list <<< "$1"
  paths=
  for mask in "${list[@]}"; do
    paths="${paths:+$paths;}$logs/$mask"
  done
}

step_rotate() { # [FILE]: logrotate -f of FILE (access.log)
  # logrotate's options, one a line ("=" stands for the space of
  # "dateformat -%Y%m%d"); create instead of nocreate, no delaycompress.
  local option lines=
  for option in $options; do
    case $option in
      create|nodelaycompress) ;;
      *) lines+="    ${option/=/ }"$'\n' ;;
    esac
  done
  [[ " $options " == *" create "* ]] && lines+="    create"$'\n' || lines+="    nocreate"$'\n'
  [[ " $options " == *" nodelaycompress "* ]] || lines+="    delaycompress"$'\n'
  printf '%s {\n    rotate %s\n    compress\n    missingok\n%s}\n' "$logs/${1:-access.log}" "$keep" "$lines" > "$conf"
  "$logrotate" -f -s "$state" "$conf" || wrong="$wrong; logrotate failed"
  # A log edited since the last run and then rotated on (renamed, packed)
  # is still an edited log, under whichever name it has now.
  [ -z "$edited" ] || was_edited '*'
}

step_middle() { # COUNT FILE COPY: COUNT lines from the middle of FILE (neither
  # its head nor its tail) copied to COPY
  local lines
  lines=$(wc -l < "$logs/$2")
  tail -n "+$(((lines - $1) / 2 + 1))" "$logs/$2" | head -n "$1" > "$logs/$3"
}

step_mask() { # FILES: the last octet of every address made 0, in place (a
  # mask of file names: logrotate's date in a rotated log's name)
  # shellcheck disable=SC2086
  sed -i -E 's/^([0-9]+\.[0-9]+\.[0-9]+)\.[0-9]+ /\1.0 /' "$logs"/$1
}

step_hash() { # FILE: every address replaced by a hash of 16 hex digits,
  # longer than any address, so that every line changes its length
  awk 'BEGIN { for (i = 32; i < 127; i++) ord[sprintf("%c", i)] = i }
    {
      a = $1; h1 = 7; h2 = 11
      for (i = 1; i <= length(a); i++) {
        c = ord[substr(a, i, 1)]
        h1 = (h1 * 131 + c) % 2147483629
        h2 = (h2 * 257 + c) % 2147483587
      }
      print sprintf("%08x%08x", h1, h2) substr($0, length(a) + 1)
    }' "$logs/$1" > "$logs/$1.tmp" && mv "$logs/$1.tmp" "$logs/$1"
}

step_cut() { # FILE: a packed log cut short (half of it kept)
  local size
  size=$(stat -c %s "$logs/$1")
  truncate -s "$((size / 2))" "$logs/$1"
}

step_flip() { # FILE: one byte in the middle of a packed log's data changed;
  # its lines can no longer be trusted, none of them may count
  local size at byte
  lost=$((lost + $(zcat "$logs/$1" | wc -l)))
  size=$(stat -c %s "$logs/$1")
  at=$((size / 2))
  byte=$(od -An -tu1 -j "$at" -N1 "$logs/$1" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 0xff)))" | dd of="$logs/$1" bs=1 seek="$at" conv=notrunc status=none
}

# Plays one row in one mode: STEPS are words, see the table below.
play() { # ROTATE MODE STEPS
  local keep=$1 mode=$2 word arg words
  # Split into words without expanding a step's mask (rm:access.log.[0-9]*)
  # against the current folder.
  read -ra words <<< "$3"
  local dir="$work/$row.$mode"
  logs="$dir/logs" xdg="$dir/xdg" state="$dir/logrotate.state" conf="$dir/logrotate.conf"
  journal="$dir/journal"
  mkdir -p "$logs" "$xdg"
  written=0 lost=0 number=0 clock=$start_time insecond=0 result= runs=0 wrong=
  target=access.log paths= options= edited= query=0 user=0 checks=0 polls=0
  for word in "${words[@]}"; do
    arg=${word#*:}
    case $word in
      w[0-9]*@*) arg=${word#w}; step_write "${arg%@*}" "${arg#*@}" ;;
      w[0-9]*) step_write "${word#w}" ;;
      b[0-9]*:*) arg=${word#b}; step_busy "${arg%:*}" "${arg#*:}" ;;
      run) step_run "$mode" ;;
      rot) step_rotate ;;
      rot:*) step_rotate "$arg" ;;
      opt:olddir=*) options+=" $arg"; mkdir -p "$logs/${arg#olddir=}" ;;
      opt:*) options+=" $arg" ;;
      logs:*) step_paths "$arg" ;;
      to:*) target=$arg; mkdir -p "$(dirname "$logs/$arg")" ;;
      early:*) step_early "$arg" ;;
      clock:*) clock=$((clock - arg)) ;;
      mask:*) step_mask "$arg"; was_edited "$arg" ;;
      hash:*) step_hash "$arg"; was_edited "$arg" ;;
      cut:*) step_cut "$arg"; was_edited "$arg" ;;
      flip:*) step_flip "$arg"; was_edited "$arg" ;;
      cp:*) cp "$logs/${arg%%:*}" "$logs/${arg#*:}" ;;
      mv:*) mv "$logs/${arg%%:*}" "$logs/${arg#*:}" ;;
      empty:*) : > "$logs/$arg" ;;
      rm:*) rm -f "$logs"/$arg ;;
      head1:*) sed -i 1d "$logs/$arg"; was_edited "$arg" ;;
      query:*) query=$arg ;;
      user:*) user=$arg ;;
      chk:*) step_checks "$arg" ;;
      hc[0-9]*@*) arg=${word#hc}; step_poll "${arg%@*}" "${arg#*@}" ;;
      lb[0-9]*:*) arg=${word#lb}; step_balancer "${arg%%:*}" "${arg#*:}" ;;
      twin:*) step_twin "$arg" ;;
      scrub:*) step_scrub '' "$arg"; was_edited "$arg" ;;
      scrub[0-9]*:*) arg=${word#scrub}; step_scrub "${arg%%:*}" "${arg#*:}"; was_edited "${arg#*:}" ;;
      anon:*) step_anon "$arg"; was_edited "$arg" ;;
      crlf:*) sed -i 's/$/\r/' "$logs/$arg"; was_edited "$arg" ;;
      tail[0-9]*:*) arg=${word#tail}; tail -n "${arg%%:*}" "$logs/$(cut -d: -f2 <<< "$arg")" > "$logs/${arg##*:}" ;;
      mid[0-9]*:*) arg=${word#mid}; step_middle "${arg%%:*}" "$(cut -d: -f2 <<< "$arg")" "${arg##*:}" ;;
      note:*) field notes | grep -qF "${arg//_/ }" ||
                wrong="$wrong; run $runs: no note \"${arg//_/ }\" ($(field notes))" ;;
      warn:*) field warnings | grep -qF "$logs/$arg" ||
                wrong="$wrong; run $runs: no warning naming $arg ($(field warnings))" ;;
      *) echo "FAIL: unknown step $word" >&2; exit 1 ;;
    esac
  done
}

repeat() { # COUNT WORDS
  local i
  for ((i = 0; i < $1; i++)); do printf '%s ' "$2"; done
}

# ------------------------------------------------------------------ the table

# Each row: its number, the rotate count of logrotate's configuration, the
# lines the report must count in the end, a name, and its steps:
#   wN, wN@S   the server writes N lines, one every S seconds (10)
#   bN:R       a busy site: N lines, R a second, the first ones in the
#              second of the last line written while it holds fewer than R
#   early:S    one long download logged at its start, S seconds before the
#              last line written
#   clock:S    the server's clock set S seconds back
#   to:F       the lines written from here on go to F (access.log; its
#              folder made as needed)
#   run        an analysis; the report's Total Hits must be every line
#              written so far, and a note may call edited only logs that a
#              step since the last run edited (mask, hash, cut, flip,
#              head1): a rotation, a copy or an emptied log is no edit
#   logs:M;N   the analyses' path text: masks in the logs folder
#              (access.log* until then)
#   opt:O      logrotate's option O from the next rotation on ("=" for its
#              space: dateformat=-%Y%m%d); create instead of nocreate;
#              nodelaycompress; olddir=D makes the folder D too
#   rot        logrotate -f
#   mask:F     sed masks the last octet of every address in F (a mask of
#              names: logrotate's date in a rotated log's name)
#   hash:F     every address in F replaced by a hash
#   cut:F      the packed log F cut short
#   flip:F     one byte of the packed log F changed
#   cp:F:G, mv:F:G, rm:F, empty:F (: > F), head1:F (sed -i 1d)
#   note:T     the last run noted T (_ for a space)
#   warn:F     the last run warned naming F
# Rows 1 to 3 go on for more days than logrotate keeps logs, and rows 4
# and 5 keep one or two: a counted log is always gone by the end, so a run
# that takes a log for an edit and builds the statistics again from the
# logs as they are shows in the total.
day='w60 run w30 rot mask:access.log.1'
hday='w60 run w30 rot hash:access.log.1'
early='w100@40 run rot w200@40 run rot'
rows=(
  "1|5|540|masked after each rotation|$(repeat 6 "$day") run"
  "2|5|540|hashed after each rotation|$(repeat 6 "$hday") run"
  "3|5|545|masked, then packed unseen|$(repeat 5 "$day") w60 run w30 rot mask:access.log.1 w5 rot run"
  "4a|1|321|first line 9 min early|$early early:540 w20 run"
  "4b|1|321|first line 30 min early|$early early:1800 w20 run"
  "4c|1|321|first line 1 h early|$early early:3600 w20 run"
  "4d|1|321|first line 2 h early|$early early:7200 w20 run"
  "5|2|4420|clock an hour behind|$(repeat 4 'w1000 run rot') clock:3600 w420 run"
  "6|5|1110|counted, packed, cut short|w500 run rot w500 run rot cut:access.log.2.gz w110 run"
  "7|5|1010|copied, grown, masked|w500 run cp:access.log:access.log.bak run note:Log_copied w510 mask:access.log run"
  "8|5|400|head line cut|w150 run rot w150 run rot w100 run rm:access.log.[0-9]* head1:access.log run"
  "9|5|50|packed log with a byte changed|w100 rot w50 rot flip:access.log.2.gz run warn:access.log.2.gz"
)

# Rows 10 on: a busy site, whose rotation's second holds lines of both the
# old log and the new one, and whose lines differ only in their content
# (each its own URL). Each comes under the mask access.log alone (a, and c
# with a late request: a line written to the new log at a second before the
# rotation, as Apache logs a request's start) and under a mask of the whole
# family (b, d): ROW KEEP FIGURE NAME MASK LATE STEPS [PLAYED], LATE the
# seconds back of the late request that the word LATE in STEPS stands for.
# Every run of the driver under the sanitizers takes a second, so a table
# run without ROW arguments plays the variants PLAYED (all four when not
# given) and keeps the others for NVL_ROTATE_ALL=1 or for picking by name;
# those played cover each mask with and without a late request.
spare=" "
variants() {
  local plain=${7//LATE /} late=${7//LATE/early:$6} letter
  rows+=("${1}a|$2|$3|$4|logs:access.log $plain"
         "${1}b|$2|$3|$4 $5|logs:$5 $plain"
         "${1}c|$2|$(($3 + 1))|$4 late|logs:access.log $late"
         "${1}d|$2|$(($3 + 1))|$4 late $5|logs:$5 $late")
  for letter in a b c d; do
    [[ ${8:-abcd} == *$letter* ]] || spare+="$1$letter "
  done
}

# 203 lines, 5 a second: the last second holds 3, the new log's first 2
# share it.
busy='b203:5 run rot LATE b97:5 run'
variants 10 5 300 create 'access.log*' 30 "opt:create $busy" acd
variants 11 5 300 copytruncate 'access.log*' 30 "opt:copytruncate $busy" ad
variants 12 5 300 dateext 'access.log*' 30 "opt:dateext $busy" ad
# One line a second, the new log beginning with a request that began 100 s
# before the rotation.
for option in create copytruncate dateext; do
  case $option in create) n=10 ;; copytruncate) n=11 ;; *) n=12 ;; esac
  rows+=("${n}e|5|300|$option 1/s late|logs:access.log opt:$option b200:1 run rot early:100 b99:1 run"
         "${n}f|5|300|$option 1/s late access.log*|logs:access.log* opt:$option b200:1 run rot early:100 b99:1 run")
  spare+="${n}f "
  [ "$n" = 10 ] || spare+="${n}e "
done
# Rotated away at once (rotate 0), or into a folder of its own (olddir);
# 100 lines, 40 a second: the new log's first 20 in the last counted second.
variants 13 0 180 'rotate 0' 'access.log*' 1 'b100:40 run rot LATE b40:40 run rot b40:40 run' ad
variants 14 5 180 olddir 'access.log*;old/access.log*' 1 \
  'opt:olddir=old b100:40 run rot LATE b40:40 run rot b40:40 run' ad
# Another server's log pulled each day into access.log.1 (copied over it,
# or moved there), day 2 beginning in day 1's last second, 20 a second.
pull='to:../in.log b210:20 cp:../in.log:access.log.1 run empty:../in.log'
rows+=("15a|5|400|pulled into access.log.1|$pull b190:20 cp:../in.log:access.log.1 run"
       "15b|5|400|pulled, late|$pull early:2 b189:20 cp:../in.log:access.log.1 run"
       "15c|5|500|pulled beside a live log|to:access.log b50:20 $pull b190:20 to:access.log b50:20 mv:../in.log:access.log.1 run")
# The older log removed, then the live log grows (with a request that began
# at a second of the removed log).
variants 16 5 205 'older removed' 'access.log*' 30 'b100:5 run rot b100:5 run rm:access.log.1 LATE b5:5 run' cd
# logrotate's other names for a rotated log, which is masked before the
# next run: extension .log (access.1.log), dateext with a dateformat.
variants 17 5 300 'extension masked' 'access*' 30 \
  'opt:extension=.log b203:5 run rot LATE b97:5 mask:access.1.log run' ad
variants 18 5 300 'date .%Y-%m-%d masked' 'access.log*' 30 \
  'opt:dateext opt:dateformat=.%Y-%m-%d b203:5 run rot LATE b97:5 mask:access.log.2* run' ad
variants 19 5 300 'date _%Y-%m-%d masked' 'access.log*' 30 \
  'opt:dateext opt:dateformat=_%Y-%m-%d b203:5 run rot LATE b97:5 mask:access.log_2* run' ad
variants 20 5 300 'date -%Y%m%d-%H masked' 'access.log*' 30 \
  'opt:dateext opt:dateformat=-%Y%m%d-%H b203:5 run rot LATE b97:5 mask:access.log-2* run' ad
# An analysis between copytruncate's copy and its truncation (the server
# writing on between them), then a rotation.
variants 21 5 215 'copytruncate window' 'access.log*' 5 \
  'b100:5 run b50:5 cp:access.log:access.log.1 b5:5 run empty:access.log LATE b40:5 run rot b20:5 run' bc
# A backup beside the log, refreshed, then the log emptied.
variants 22 5 240 'backup refreshed' 'access.log*' 3 \
  'b100:5 run cp:access.log:access.log.bak run b100:5 cp:access.log:access.log.bak run empty:access.log LATE b40:5 run' bc
# The same files in another path text, after a counted log went: a folder
# written another way, a mask given twice, masks that overlap.
files='to:b.log b100:5 mv:b.log:b.log.1 b100:5 to:a.log b100:5'
rows+=("23a|5|320|logs/../logs/a.log|$files logs:a.log;b.log* run rm:b.log.1 b20:5 logs:../logs/a.log;b.log* run"
       "23b|5|320|a mask given twice|$files logs:a.log;b.log* run rm:b.log.1 b20:5 logs:a.log;a.log;b.log* run"
       "23c|5|320|masks that overlap|$files logs:a.log;b.log* run rm:b.log.1 b20:5 logs:a.log;b.log*;b.log run"
       "23d|5|320|all of them, then plain|$files logs:../logs/a.log;a.log;b.log*;b.log run rm:b.log.1 b20:5 logs:a.log;b.log* run")
# Lines written between the last analysis and the rotation, now in the
# rotated log beside the live one: under the mask access.log alone they
# count too (with delaycompress, packed at once, copytruncate, create,
# dateext, extension .log); under access.log* as well (h).
between='b100:5 run b53:5 rot b47:5 run b50:5 rot b50:5 run'
rows+=("24a|5|300|between, delaycompress|logs:access.log $between"
       "24b|5|300|between, packed at once|logs:access.log opt:nodelaycompress $between"
       "24c|5|300|between, copytruncate|logs:access.log opt:copytruncate $between"
       "24d|5|300|between, create|logs:access.log opt:create $between"
       "24e|5|200|between, dateext|logs:access.log opt:dateext b100:5 run b53:5 rot b47:5 run"
       "24f|5|300|between, extension .log|logs:access.log opt:extension=.log $between"
       "24g|5|201|between, dateext, late|logs:access.log opt:dateext b100:5 run b53:5 rot early:20 b47:5 run"
       "24h|5|300|between, access.log*|logs:access.log* $between")
spare+="24d 24h "

# Edits beyond the client address (a query string scrubbed, the user field
# blanked) after a rotation, lines equal but for the address at a shared
# second, a mask that misses its rotations, a part of a log copied. The rows
# listed in `open` are KNOWN TO FAIL today (edited lines counted again,
# lines of a shared second taken for counted ones, lines lost or copied
# lines counted again): they are played only when named, never by default
# nor with NVL_ROTATE_ALL=1.
#   query:N    from here on every Nth line's URL has a query string
#   user:N     from here on every Nth line names a signed-in user
#   chk:N      N health checks in the second of the last line written, from
#              addresses of their own (equal but for the address)
#   scrub:F    the query strings of F removed (sed); scrubN:F those of its
#              first N lines that have one
#   anon:F     the user field of F blanked to -
#   crlf:F     F's line ends made CR LF
#   tailN:F:G  the last N lines of F copied to G
# Rows 28 on: a counted line logged again from another address after its
# log went (a long request logged with the time it began), a balancer's
# checks through a clock set back an hour, two servers behind one balancer
# (their logs share its checks, line for line: neither is a copy of the
# other; B's log rotated first and begins with the checks, A's, whose
# server buffers its log, rotated after the run and begins with the same),
# the middle of a counted log copied.
#   twin:N     the Nth line written logged again at its own second from
#              another address
#   hcN@S      the balancer's N health checks, one every S seconds, its
#              nodes taking turns
#   lbN:F,G    the balancer's N health checks from its one address, one a
#              second after the last line written, into each of F and G (a
#              folder made as needed); the clock stays, so that a server
#              with buffered logging can write them later
#   rot:F      logrotate -f of F instead of access.log
#   midN:F:G   N lines from the middle of F copied to G
rows+=("25a|5|150|query strings scrubbed|opt:create query:3 w100 run rot scrub:access.log.1 w50 run"
       "25b|5|150|every query string scrubbed|opt:create query:1 w100 run rot scrub:access.log.1 w50 run"
       "25c|5|150|user field blanked|opt:create user:1 w100 run rot anon:access.log.1 w50 run"
       "25d|5|12|one line scrubbed|opt:create query:3 w10 run rot scrub1:access.log.1 w2 run"
       "25e|5|150|scrubbed, then copytruncate|opt:copytruncate query:3 w100 run scrub:access.log rot w50 run"
       "25f|5|3000|busy, scrubbed|opt:create query:3 b2000:20 run rot scrub:access.log.1 b1000:20 run"
       "25g|5|180|access.log alone, scrubbed|logs:access.log opt:create query:3 w100 run w30 rot scrub:access.log.1 w50 run"
       "25h|5|12|live log scrubbed|query:1 w10 run scrub:access.log w2 run"
       "25i|5|12|live log's first 5 scrubbed|query:1 w10 run scrub5:access.log w2 run"
       "26a|0|21|rotate 0, checks at the second|b10:5 chk:3 run rot chk:5 b3:5 run"
       "26b|5|21|olddir, checks at the second|opt:olddir=old logs:access.log*;old/access.log* b10:5 chk:3 run rot chk:5 b3:5 run"
       "26c|5|21|emptied, checks at the second|b10:5 chk:3 run empty:access.log chk:5 b3:5 run"
       "26d|5|21|access.log alone, masked, checks|logs:access.log b10:5 chk:3 run rot mask:access.log.1 chk:5 b3:5 run"
       "26e|5|21|access.log alone, CR LF, checks|logs:access.log b10:5 chk:3 run rot crlf:access.log.1 chk:5 b3:5 run"
       "26f|5|17|copytruncate window, checks|b10:5 chk:2 run cp:access.log:access.log.1 run empty:access.log chk:3 b2:5 run"
       "26g|5|207|pulled, checks at the second|to:../in.log b100:20 chk:2 cp:../in.log:access.log.1 run empty:../in.log chk:5 b100:20 cp:../in.log:access.log.1 run"
       "27a|5|200|extension .log under access.log*|opt:extension=.log b100:5 run b20:5 rot b50:5 run b20:5 rot b10:5 run"
       "27b|5|100|tail copied to access.log.part|b100:5 run tail30:access.log:access.log.part run")
rows+=("28a|0|14|rotate 0, a counted line's twin|b10:5 run rot twin:10 b3:5 run"
       "28b|5|14|removed, a counted line's twin|b10:5 run rot b2:5 run rm:access.log.1 twin:3 b1:5 run"
       "28c|5|2668|checks, clock back, masked|hc1000@5 run clock:3600 hc300@5 rot mask:access.log.1 hc1368@5 run"
       "28d|5|2668|access.log alone, checks, clock back|logs:access.log hc1000@5 run clock:3600 hc300@5 rot mask:access.log.1 hc1368@5 run"
       "28e|5|10|two servers, two folders|logs:a/access.log*;b/access.log* to:a/access.log w3 to:b/access.log w3 rot:b/access.log lb2:b/access.log run rot:a/access.log lb2:a/access.log run"
       "28f|5|10|two servers, two names|logs:a-access.log*;b-access.log* to:a-access.log w3 to:b-access.log w3 rot:b-access.log lb2:b-access.log run rot:a-access.log lb2:a-access.log run"
       "28g|5|100|middle copied to access.log.part|b100:5 run mid30:access.log:access.log.part run")
open=""

# One row in one mode, played in a subshell of its own: its line of the
# table goes to OUT, and the subshell fails when the row does.
play_case() { # ROW-ENTRY MODE OUT
  local keep figure name steps began verdict
  IFS='|' read -r row keep figure name steps <<< "$1"
  began=$SECONDS
  play "$keep" "$2" "$steps"
  # The row's figure is the lines its scenario writes (less a damaged packed
  # log's): a table edited out of step with its steps fails too.
  [ "$((written - lost))" = "$figure" ] ||
    wrong="$wrong; the scenario leaves $((written - lost)) lines, the row says $figure"
  verdict=ok
  [ -z "$wrong" ] || verdict="FAIL$wrong"
  printf '%-4s %-32s %-8s %8d %8d %8s  %s (%ds)\n' "$row" "$name" "$2" "$written" "$figure" "$(total_hits)" \
    "$verdict" "$((SECONDS - began))" > "$3"
  [ -n "${NVL_KEEP_WORK:-}" ] || rm -rf "$work/$row.$2"
  [ -z "$wrong" ]
}

picked_rows=()
for entry in "${rows[@]}"; do
  row=${entry%%|*}
  if [ "$picked" != "  " ] && [[ $picked != *" $row "* ]]; then
    continue
  fi
  if [ "$picked" = "  " ] && [ -z "${NVL_ROTATE_ALL:-}" ] && [[ $spare == *" $row "* ]]; then
    continue
  fi
  # A row still open is played only when named.
  if [ "$picked" = "  " ] && [[ $open == *" $row "* ]]; then
    continue
  fi
  picked_rows+=("$entry")
done
play_cases "$(printf '%-4s %-32s %-8s %8s %8s %8s  %s' row scenario mode written expected total result)" \
  '  ok (' "${picked_rows[@]}"
