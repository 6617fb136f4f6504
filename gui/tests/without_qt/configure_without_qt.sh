#!/usr/bin/env bash
# Configures the tree as on a machine without Qt (CMake is told not to look for it):
#   - with -DCORVANE_BUILD_GUI=OFF the configuration succeeds and no target of the graphical library
#     or its tests exists, while the corvane program's does;
#   - with the GUI asked for (-DCORVANE_BUILD_GUI=ON) configuring stops with a message that names the
#     Debian packages and the switch that turns the GUI off.
# Usage: configure_without_qt.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-configure-XXXXXX")
trap 'rm -rf "$work"' EXIT
common=(-S "$source_dir" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON -DCORVANE_BUILD_BENCHMARKS=OFF)

if ! cmake "${common[@]}" -B "$work/off" -DCORVANE_BUILD_GUI=OFF > "$work/off.log" 2>&1; then
  cat "$work/off.log"
  echo "FAIL: configuring with -DCORVANE_BUILD_GUI=OFF and without Qt failed"
  exit 1
fi
targets=$(ninja -C "$work/off" -t targets all | cut -d: -f1)
if grep -E '(^|/)gui/|corvane_gui' <<< "$targets"; then
  echo "FAIL: the targets above belong to the GUI, which is off"
  exit 1
fi
if ! grep -qx 'corvane/corvane' <<< "$targets"; then
  echo "FAIL: the corvane program is not among the targets"
  exit 1
fi

if cmake "${common[@]}" -B "$work/on" -DCORVANE_BUILD_GUI=ON > "$work/on.log" 2>&1; then
  echo "FAIL: configuring with the GUI on succeeded without Qt"
  exit 1
fi
# CMake wraps the message's lines; the words stay whole.
for word in "Qt 5.15" qtbase5-dev libqt5x11extras5-dev libx11-dev -DCORVANE_BUILD_GUI=OFF; do
  if ! tr '\n' ' ' < "$work/on.log" | tr -s ' ' | grep -qF -- "$word"; then
    cat "$work/on.log"
    echo "FAIL: the message does not name $word"
    exit 1
  fi
done
echo "PASS: without Qt, -DCORVANE_BUILD_GUI=OFF configures without GUI targets and -DCORVANE_BUILD_GUI=ON stops with the message"
