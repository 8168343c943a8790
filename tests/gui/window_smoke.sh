#!/usr/bin/env bash
# Starts mirrin-gui under Xvfb with an example pair, checks that its window appears, presses
# preset button 5 (which aligns again) and checks that the app is still running and has
# shown no alert window. Skips, saying so, when Xvfb, xdotool or the app is missing.
# usage: tests/gui/window_smoke.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$here/build"}
app="$build/apps/mirrin-gui"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "window test skipped: $tool is not installed"; exit 0
  fi
done
if [ ! -x "$app" ]; then
  echo "window test skipped: mirrin-gui was not built (GTK 3 missing?)"; exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/mirrin-window.XXXXXX")
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$work/config TMPDIR=$work
"$app" "$here/examples/pair1/guide.wav" "$here/examples/pair1/dub.wav" >"$work/log" 2>&1 &
app_pid=$!
win=""
for _ in $(seq 1 50); do
  win=$(xdotool search --name '^Mirrin$' 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.2
done
if [ -z "$win" ]; then
  echo "window test failed: no Mirrin window"; cat "$work/log"; exit 1
fi
# Preset 5 in view pixels (263, 206), below the 45-pixel button bar.
xdotool mousemove --window "$win" 263 251 click 1
sleep 2
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "window test failed: mirrin-gui ended"; cat "$work/log"; exit 1
fi
if [ "$(xdotool search --name '^Mirrin$' | wc -l)" -gt 1 ] || xdotool search --name 'Progress' >/dev/null 2>&1; then
  echo "window test failed: an alert or a progress panel stayed open"; exit 1
fi
echo "window test passed"
