#!/usr/bin/env bash
# The window under Xvfb, driven as a user would with xdotool and checked by screen pixels
# (the helper mirrin_gui_probe reads them through GDK):
#   - started with an example pair, the Guide and the Aligned trace are drawn in the upper
#     panel and the Dub in the lower one;
#   - pressing preset button 5 aligns again and changes the caption;
#   - a press on the Dub and the space bar listen (or, with no sound card, say so) without
#     an alert or a crash;
#   - Ctrl+Q quits and keeps preset 5 as the user's preference;
#   - a Guide that is not audio gives the system's alert, and after OK the window shows the
#     Dub alone;
#   - the progress panel of a long job (run by the helper on the one progress object, as
#     the editing polls it) appears with its bar, and its Cancel ends the job at once.
# Skips, saying so, when Xvfb, xdotool or the window app is missing.
# usage: tests/gui/window_smoke.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$here/build"}
app="$build/apps/mirrin-gui"
probe="$build/apps/mirrin_gui_probe"
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "window test SKIPPED: $tool is not installed"; exit 0
  fi
done
if [ ! -x "$app" ] || [ ! -x "$probe" ]; then
  echo "window test SKIPPED: mirrin-gui was not built (GTK 3 missing?)"; exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/mirrin-window.XXXXXX")
# Xvfb picks a free display itself and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "window test FAILED: Xvfb did not start"; exit 1
fi
export DISPLAY=:$(head -1 "$work/display") XDG_CONFIG_HOME=$work/config TMPDIR=$work

fail() {
  echo "window test FAILED: $*"
  "$probe" shot "$work/failed.png" && cp "$work/failed.png" "$build/window-test-failed.png" &&
    echo "  screen saved in $build/window-test-failed.png"
  [ -f "$work/log" ] && sed 's/^/  app: /' "$work/log"
  exit 1
}
# Windows named "Mirrin": the main window, and alerts.
windows() { xdotool search --name '^Mirrin$' 2>/dev/null | wc -l; }
start() {
  "$app" "$@" >"$work/log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 100); do
    [ "$(windows)" -ge 1 ] && { sleep 0.5; return 0; }
    kill -0 "$app_pid" 2>/dev/null || fail "mirrin-gui ended at start"
    sleep 0.1
  done
  fail "no Mirrin window"
}
count() { "$probe" count "$@"; }
guide=FFCC33; blue=255FA8
# View pixels are screen pixels: without a window manager the window sits at 0,0 and the
# view at its top left. Upper panel x 84..568, y 22..92; lower y 96..166; caption
# 278..423 x 199..213; preset 5 at (263, 206).

start "$here/examples/pair1/guide.wav" "$here/examples/pair1/dub.wav"
[ "$(count $blue 84 22 568 92)" -gt 20 ] || fail "no Guide trace"
[ "$(count $guide 84 22 568 92)" -gt 20 ] || fail "no Aligned trace over the Guide"
[ "$(count $guide 84 96 568 166)" -gt 20 ] || fail "no Dub trace"
caption=$("$probe" hash 278 199 423 213)
xdotool mousemove 263 206 click 1
sleep 1
[ "$("$probe" hash 278 199 423 213)" != "$caption" ] || fail "the caption did not change"
[ "$(count $guide 84 22 568 92)" -gt 20 ] || fail "no Aligned trace after preset 5"
[ "$(windows)" -eq 1 ] || fail "an alert is open after preset 5"
win=$(xdotool search --name '^Mirrin$' | head -1)
xdotool windowfocus "$win" 2>/dev/null
xdotool mousemove 150 130 click 1
xdotool key --window "$win" space
sleep 1
xdotool key --window "$win" space
sleep 0.3
kill -0 "$app_pid" 2>/dev/null || fail "mirrin-gui ended after the space bar"
[ "$(windows)" -eq 1 ] || fail "an alert is open after the space bar"
xdotool key --window "$win" ctrl+q 2>/dev/null
for _ in $(seq 1 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Ctrl+Q did not quit"
app_pid=""
grep -q '^Preset=5$' "$work/config/com.mirrin.project/preferences.ini" ||
  fail "preset 5 was not kept"

# A saved colour scheme is drawn with; a broken one is refused with a message.
"$build/apps/mirrin" colours --save "$work/scheme.colours" >/dev/null ||
  fail "cannot save a colour scheme"
start --colours "$work/scheme.colours" "$here/examples/pair1/guide.wav"
[ "$(count $blue 84 22 568 92)" -gt 20 ] || fail "no Guide trace with a loaded colour scheme"
kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=""
echo "not a scheme" >"$work/bad.colours"
if "$app" --colours "$work/bad.colours" >"$work/bad.log" 2>&1; then
  fail "a broken colour scheme was accepted"
fi
grep -q "bad.colours" "$work/bad.log" || fail "no message for a broken colour scheme"

echo "not audio" >"$work/notaudio.wav"
start "$work/notaudio.wav" "$here/examples/pair1/dub.wav"
[ "$(windows)" -eq 2 ] || fail "no alert for a file that is not audio"
# Return on the alert's focused OK button.
alert=$(xdotool search --name '^Mirrin$' | tail -1)
xdotool windowfocus "$alert" 2>/dev/null
xdotool key --window "$alert" Return 2>/dev/null
sleep 1.5
[ "$(windows)" -eq 1 ] || fail "the alert did not close"
[ "$(count $blue 84 22 568 92)" -eq 0 ] || fail "a Guide trace after a failed Guide"
[ "$(count $guide 84 96 568 166)" -gt 20 ] || fail "no Dub trace after the failed Guide"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""

"$probe" progress 20 >"$work/progress.txt" 2>&1 &
job=$!
panel=""
for _ in $(seq 1 50); do
  panel=$(xdotool search --name '^Progress$' 2>/dev/null | head -1)
  [ -n "$panel" ] && break
  sleep 0.1
done
[ -n "$panel" ] || { kill "$job"; fail "no progress panel for a long job"; }
eval "$(xdotool getwindowgeometry --shell "$panel")"
# Cancel sits at the panel's bottom right.
xdotool mousemove $((X + WIDTH - 40)) $((Y + HEIGHT - 25)) click 1
for _ in $(seq 1 30); do
  kill -0 "$job" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$job" 2>/dev/null; then
  kill "$job"; fail "Cancel did not end the job"
fi
grep -q '^cancelled$' "$work/progress.txt" || fail "the job was not cancelled"
[ -z "$(xdotool search --name '^Progress$' 2>/dev/null)" ] || fail "the progress panel stayed"
echo "window test passed"
