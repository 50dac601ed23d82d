#!/usr/bin/env bash
# One session with the installed Lumetra, run by scripts/test-packages.sh
# inside xvfb-run as an ordinary user: start it with its traces on, skip the
# calibration it offers after linking, press the test button until the
# measurement answer arrives, then quit through File > Exit (not saving the
# page). Every wait is bounded; the traces are in <run folder>/lumetra.log.
# Usage: test-packages-session.sh <run folder> <hex bytes of the expected reading>
set -euo pipefail
run=$1
reading=$2
log=$run/lumetra.log

GLOSS_DEBUG=1 /usr/bin/lumetra 2>"$log" &
app=$!
echo "$app" >"$run/lumetra.pid"
trap 'kill $app 2>/dev/null || true' EXIT

# wait_for SECONDS COMMAND...: polls COMMAND while Lumetra runs.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    kill -0 "$app" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
visible() { timeout 10 xdotool search --onlyvisible --name "$1" 2>/dev/null | sed -n 1p; }
linked() { grep -q '^<< AA' "$log"; }
calibration_shown() { [[ -n $(visible '仪器校准') ]]; }
calibration_gone() { [[ -z $(visible '仪器校准') ]]; }
main_window_shown() { win=$(visible 'Kavelo') && [[ -n $win ]]; }
reading_arrived() { grep -q "^<< AA .*$reading" "$log"; }
ended() { ! kill -0 "$app" 2>/dev/null; }

wait_for 60 linked || { echo "no answer of the simulator reached Lumetra"; exit 1; }
wait_for 30 main_window_shown || { echo "the main window did not open"; exit 1; }
echo "linked; main window $win"
wait_for 30 calibration_shown || { echo "the calibration offered after linking did not show"; exit 1; }
timeout 10 xdotool windowfocus --sync "$(visible '仪器校准')" 2>/dev/null || true
timeout 10 xdotool key Return
wait_for 10 calibration_gone || { echo "the calibration dialog did not close"; exit 1; }
echo "calibration skipped"

# The test button is the first of the floating test tool, placed in the
# page's corner by the configuration.
for attempt in 1 2 3; do
  timeout 10 xdotool mousemove --window "$win" 72 153 click 1
  wait_for 10 reading_arrived && break
  echo "no reading after click $attempt"
done
reading_arrived || { echo "the reading never arrived"; exit 1; }
echo "reading received: $reading"
import -window root "$run/lumetra.png" 2>/dev/null || true

timeout 10 xdotool windowfocus --sync "$win" 2>/dev/null || true
timeout 10 xdotool key alt+f
sleep 0.5
timeout 10 xdotool key x
# Unsaved rows raise the question whether to save them: No.
for _ in $(seq 200); do
  ended && break
  if [[ -n $(visible '^提示$') ]]; then
    timeout 10 xdotool key n
    sleep 0.5
  fi
  sleep 0.1
done
ended || { echo "Lumetra did not quit through File > Exit"; exit 1; }
trap - EXIT
code=0
wait "$app" || code=$?
((code == 0)) || { echo "Lumetra ended with $code"; exit 1; }
echo "quit through File > Exit"
