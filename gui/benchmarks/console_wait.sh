#!/usr/bin/env bash
# How long a console user waits after a long value: orvel4 on a virtual display of its own, with a script
# of one channel, is typed `{0..N}` (N = 200000 unless given) and Return, and as soon as the value reaches
# the console (its first line in the console log) `:version` and Return are typed, again every half second
# until the version shows. Prints the seconds from Return to the value and from the value to the version.
#
# Usage: gui/benchmarks/console_wait.sh ORVEL4 [N]
# Needs xvfb-run, xdotool and xwininfo (tools/setup). Run on a quiet machine; run it with the orvel4 of
# two builds to compare them.
set -euo pipefail

if [[ "${1:-}" != --on-display ]]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" bash "$0" --on-display "$@"
fi
shift
orvel4=$1
count=${2:-200000}

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-console-wait-XXXXXX")
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$work/run"
log="$work/console.log"
: >"$log"
printf 'channel a\n' >"$work/one.csp"
CORVANE_GUI_CONSOLE_LOG="$log" "$orvel4" "$work/one.csp" >/dev/null 2>&1 &
pid=$!
disown

# The window, once shown; then the keyboard focus on it.
for _ in $(seq 150); do
  window=$(xdotool search --pid "$pid" --onlyvisible 2>/dev/null | head -1 || true)
  [[ -n "$window" ]] && break
  sleep 0.2
done
[[ -n "$window" ]] || { echo "orvel4 showed no window" >&2; exit 1; }
xdotool windowfocus --sync "$window"
sleep 1

now() { date +%s.%N; }
xdotool type -- "{0..$count}"
xdotool key Return
typed=$(now)
# The value's first line: a result block (kind 3) after the command line.
until grep -q '^3 {0' "$log"; do
  kill -0 "$pid" || { echo "orvel4 ended" >&2; exit 1; }
  sleep 0.01
done
shown=$(now)
until grep -q '^7 [0-9]' "$log"; do
  kill -0 "$pid" || { echo "orvel4 ended" >&2; exit 1; }
  xdotool type -- ":version"
  xdotool key Return
  for _ in $(seq 50); do
    grep -q '^7 [0-9]' "$log" && break
    sleep 0.01
  done
done
done_at=$(now)
awk -v t="$typed" -v s="$shown" -v d="$done_at" -v n="$count" 'BEGIN {
  printf "{0..%d}: the value reached the console %.2f s after Return; :version ran %.2f s after the value\n", n, s - t, d - s }'
