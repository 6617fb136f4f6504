#!/usr/bin/env bash
# orvel4 end to end on a virtual display of its own, driven as a user drives it: the window found by its
# title, commands typed into its console through the keyboard focus, the screen saved for review.
#
# Usage: orvel4_on_virtual_display.sh ORVEL4 EXAMPLES_FOLDER SLOW_SCRIPT ASSERTIONS_SCRIPT PICTURES_FOLDER
#
# 1. orvel4 examples/dining_philosophers.csp: ":run 0", then ":statistics 0" every 2 seconds until the
#    console shows "Status: Failed" (the first assertion fails, as its comment says); the whole screen is
#    saved as PICTURES_FOLDER/whole-screen.png; ":quit" ends the program with 0 and the settings are saved.
# 2. orvel4 SLOW_SCRIPT: ":run 0" and ":statistics 0" until "Status: Checking"; SIGTERM cancels the
#    check, closes the window, saves the settings and ends the program with 0 within 10 seconds.
# 3. orvel4 examples/dining_philosophers.csp: ":reload" three times, ":load" of a script with assertions
#    and "assert P [T= P", each typed once the one before has shown its next prompt (commands that add
#    assertion rows from the console's thread); then "{0..200000}" and ":version" typed straight after it,
#    while the value is computed and shown. The version shows after the value, orvel4 still runs, and
#    ":quit" ends it with 0.
#
# The console's blocks are read from its test log (CORVANE_GUI_CONSOLE_LOG). Every wait has a bound.
set -euo pipefail

if [[ "${1:-}" != --on-display ]]; then
  # A server of our own, so that the screen holds only this program.
  exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash "$0" --on-display "$@"
fi
shift
orvel4=$1
examples=$2
slow_script=$3
assertions_script=$4
pictures=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-launcher-XXXXXX")
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=xcb LANG=C.UTF-8
unset LC_ALL LC_CTYPE LC_MESSAGES LC_NUMERIC
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"

fail() {
  echo "FAILED: $*" >&2
  if [[ -n "$pid" ]] && ! kill -0 "$pid" 2>/dev/null; then
    local status=0
    wait "$pid" || status=$?
    pid=""
    echo "orvel4 had ended with status $status" >&2
  fi
  if [[ -n "${log:-}" && -f "$log" ]]; then
    echo "--- console log" >&2
    cat "$log" >&2
  fi
  if [[ -n "${errors:-}" && -f "$errors" ]]; then
    echo "--- standard error of orvel4" >&2
    cat "$errors" >&2
  fi
  mkdir -p "$pictures"
  import -window root "$pictures/failure-screen.png" 2>/dev/null && echo "screen saved as $pictures/failure-screen.png" >&2
  exit 1
}

# Starts orvel4 with a fresh settings folder and console log (run name $1, script $2).
start_orvel4() {
  local name=$1 script=$2
  export XDG_CONFIG_HOME="$work/$name/config"
  log="$work/$name/console.log"
  errors="$work/$name/errors.txt"
  mkdir -p "$XDG_CONFIG_HOME"
  : >"$log"
  CORVANE_GUI_CONSOLE_LOG="$log" "$orvel4" "$script" >"$work/$name/output.txt" 2>"$errors" &
  pid=$!
}

settings_file() {
  echo "$XDG_CONFIG_HOME/Corvane/Orvel.conf"
}

# The id of the window whose title ends in $1, once xwininfo lists it and it is mapped (at most 30
# seconds): a window is listed with its title before it shows, and the focus cannot go to it until then.
window_ending_in() {
  local ending=$1 id ids
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    kill -0 "$pid" 2>/dev/null || fail "orvel4 ended before its window showed"
    ids=$(xwininfo -root -tree | awk -v ending="$ending\":" '
      { for (i = 2; i <= NF; ++i) if (substr($i, length($i) - length(ending) + 1) == ending) { print $1; break } }')
    for id in $ids; do
      if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
        echo "$id"
        return
      fi
    done
    sleep 0.2
  done
  fail "no window whose title ends in $ending showed within 30 seconds"
}

# Types a console command and Return into the window that has the focus.
type_command() {
  xdotool type --delay 30 -- "$1"
  xdotool key Return
}

# The number of prompts that the console has shown.
prompts_shown() {
  grep -c '^2 ' "$log" || true
}

# Types a console command and Return, then waits until the console shows its next prompt (at most 60
# seconds), orvel4 running all the while.
type_and_wait() {
  local command=$1 before
  before=$(prompts_shown)
  type_command "$command"
  local deadline=$((SECONDS + 60))
  while (($(prompts_shown) <= before)); do
    kill -0 "$pid" 2>/dev/null || fail "orvel4 ended after \"$command\" was typed"
    ((SECONDS < deadline)) || fail "no prompt after \"$command\" within 60 seconds"
    sleep 0.2
  done
}

# Types the command every 2 seconds until the console log holds the text (at most $3 seconds).
repeat_until_logged() {
  local command=$1 text=$2 limit=$3
  local deadline=$((SECONDS + limit))
  while ! grep -qF -- "$text" "$log"; do
    ((SECONDS < deadline)) || fail "the console did not show \"$text\" within $limit seconds"
    kill -0 "$pid" 2>/dev/null || fail "orvel4 ended while waiting for \"$text\""
    type_command "$command"
    # The command's answer, or the next try.
    timeout 2 tail -n 0 -f "$log" | grep -qF -- "$text" || true
  done
}

# Waits for orvel4 to end (at most $1 seconds) and expects the status 0.
expect_clean_exit() {
  local limit=$1 status=0
  timeout "$limit" tail --pid="$pid" -f /dev/null || fail "orvel4 still ran $limit seconds on"
  wait "$pid" || status=$?
  pid=""
  ((status == 0)) || fail "orvel4 ended with status $status"
  if grep -qE 'panic|abort' "$errors"; then
    fail "orvel4 reported a failure on standard error"
  fi
}

# 1. A failing check in the dining philosophers, as a user runs it.
start_orvel4 dining "$examples/dining_philosophers.csp"
window=$(window_ending_in dining_philosophers.csp)
xdotool windowfocus --sync "$window"
type_command ":run 0"
repeat_until_logged ":statistics 0" "Status: Failed" 120
mkdir -p "$pictures"
import -window root "$pictures/whole-screen.png"
echo "screen saved as $pictures/whole-screen.png"
type_command ":quit"
expect_clean_exit 30
[[ -f "$(settings_file)" ]] || fail "no settings file after :quit"
echo "dining philosophers: Status: Failed shown, :quit ended orvel4 with 0"

# 2. SIGTERM while a check runs.
start_orvel4 slow "$slow_script"
window=$(window_ending_in slow.csp)
xdotool windowfocus --sync "$window"
type_command ":run 0"
repeat_until_logged ":statistics 0" "Status: Checking" 60
kill -TERM "$pid"
expect_clean_exit 10
[[ -f "$(settings_file)" ]] || fail "no settings file after SIGTERM"
echo "slow check: SIGTERM while checking ended orvel4 with 0"

# 3. Typed commands that add assertions, and a command typed while a long value is shown.
start_orvel4 typed "$examples/dining_philosophers.csp"
window=$(window_ending_in dining_philosophers.csp)
xdotool windowfocus --sync "$window"
# The load's own prompt first: keys typed before it would go to the console's input queue anyway.
deadline=$((SECONDS + 60))
while (($(prompts_shown) == 0)); do
  ((SECONDS < deadline)) || fail "no prompt within 60 seconds"
  sleep 0.2
done
for command in :reload :reload :reload ":load $assertions_script" "assert P [T= P"; do
  type_and_wait "$command"
done
type_command "{0..200000}"
type_command ":version"
# The value (a result block that begins with "{0,"), then a block with the version ("4.2.7 (...)").
deadline=$((SECONDS + 120))
until awk '/^[0-9]+ \{0,/ { value = 1 } value && /^[0-9]+ [0-9]+\.[0-9]+\.[0-9]+ \(/ { found = 1 } END { exit !found }' "$log"; do
  kill -0 "$pid" 2>/dev/null || fail "orvel4 ended while showing {0..200000}"
  ((SECONDS < deadline)) || fail "\":version\" typed after {0..200000} did not show the version within 120 seconds"
  sleep 0.5
done
kill -0 "$pid" 2>/dev/null || fail "orvel4 ended after :version"
type_command ":quit"
expect_clean_exit 30
echo "typed commands: :reload, :load, an assertion, {0..200000} then :version all ran; :quit ended orvel4 with 0"
