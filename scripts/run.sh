#!/usr/bin/env bash
# Builds Lumetra and the gloss meter simulator, starts the simulator on a
# pseudo-terminal and runs Lumetra linked to it.
# Usage: scripts/run.sh [--tour | --screenshot [seconds-before-screenshot]]
#   (default)     with a display: Lumetra's window, linked to the simulator
#   --tour        (the default without a display) the technician's day with the
#                 real window under Xvfb in the three languages: a picture of
#                 every page and dialog it passes in build/run/<language>/ and
#                 build/run/index.html showing them side by side
#   --screenshot  Lumetra under Xvfb, a few tests pressed with xdotool, one
#                 screenshot in build/run/lumetra.png
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=window
if [[ ${1:-} == --tour ]]; then
  mode=tour
  shift
elif [[ ${1:-} == --screenshot ]]; then
  mode=screenshot
  shift
elif [[ -z ${DISPLAY:-} ]]; then
  mode=tour
fi
wait_seconds=${1:-10}

scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
run_dir=$root/build/run
mkdir -p "$run_dir"

if [[ $mode == tour ]]; then
  cmake --build build -j"$(nproc)" --target lumetra lumetra_tour
  tour=build/tests/day/lumetra_tour
  # The tour carries its own simulator (in-process) and program folder.
  failed=0
  for lang in 0:en:English 1:zh-CN:简体中文 2:zh-TW:繁體中文; do
    IFS=: read -r index code name <<<"$lang"
    rm -rf "${run_dir:?}/$code"
    echo "tour in $name"
    xvfb-run -a -s "-screen 0 1280x900x24" env QT_QPA_PLATFORM=xcb "$tour" --out "$run_dir/$code" \
      --language "$index" 2> >(grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR >&2) || failed=1
  done
  # The index: one row per picture, the three languages side by side.
  {
    echo '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Lumetra tour</title>'
    echo '<style>body{font-family:sans-serif;margin:1em}td{vertical-align:top;padding:4px}'
    echo 'img{max-width:100%;border:1px solid #bbb}th{background:#eee;padding:4px}</style></head><body>'
    echo "<h1>Lumetra tour</h1><p>The technician's day against the simulator, $(date -u '+%Y-%m-%d %H:%M UTC').</p>"
    echo '<table style="width:100%;table-layout:fixed"><tr><th>picture</th><th>English</th><th>简体中文</th><th>繁體中文</th></tr>'
    for shot in "$run_dir"/zh-CN/*.png; do
      [[ -e $shot ]] || continue
      file=$(basename "$shot")
      echo "<tr><td style=\"width:9em\">${file%.png}</td>"
      for code in en zh-CN zh-TW; do
        echo "<td><a href=\"$code/$file\"><img src=\"$code/$file\" alt=\"$code $file\"></a></td>"
      done
      echo '</tr>'
    done
    echo '</table></body></html>'
  } >"$run_dir/index.html"
  echo "tour pictures: $run_dir/index.html"
  exit $failed
fi

cmake --build build -j"$(nproc)" --target glosssim lumetra
# The simulator's link lives in a private folder: a fixed name in the shared
# temporary folder could be a link another user planted to a terminal of theirs.
link_dir=$(mktemp -d "${TMPDIR:-/tmp}/glosssim-run.XXXXXX")
tty_link=$link_dir/tty
sim_log=$run_dir/glosssim.log

# A V7 multi-angle meter with a few standards and records in its memory.
build/sim/glosssim --link "$tty_link" --version-string V7.02 --model TR-380 \
  --generate 6,8 --seed 7 --random-readings 86,92 --no-stdin >"$sim_log" 2>&1 &
sim_pid=$!
cleanup() {
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  rm -rf "$link_dir"
}
trap cleanup EXIT
sim_ready() { kill -0 "$sim_pid" 2>/dev/null && [[ -L $tty_link && -c $tty_link ]]; }
for _ in $(seq 50); do
  sim_ready && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
sim_ready || { echo "the simulator did not start:"; cat "$sim_log"; exit 1; }
echo "simulator on $tty_link (log: $sim_log)"

# Lumetra keeps its configuration beside the program; point it at the simulator.
app_dir=$(dirname "$(find build -name lumetra -type f -perm -u+x | head -n1)")
ini=$app_dir/lumetra.ini
python3 - "$ini" "$tty_link" <<'PY'
import configparser, sys
path, port = sys.argv[1], sys.argv[2]
ini = configparser.RawConfigParser()
ini.optionxform = str
ini.read(path, encoding="utf-8")
for section in ("ScanComPort", "Wnd", "PageGloss", "TestTool"):
    if not ini.has_section(section):
        ini.add_section(section)
ini.set("ScanComPort", "PortName", port)
# A first run opens at a comfortable size in the gloss view; later runs keep
# whatever the user left.
if not ini.has_option("Wnd", "Width"):
    ini.set("Wnd", "PosX", "40")
    ini.set("Wnd", "PosY", "30")
    ini.set("Wnd", "Width", "1000")
    ini.set("Wnd", "Height", "760")
    ini.set("PageGloss", "DispRef", "0")
    ini.set("TestTool", "PosX", "0")  # the floating test tool in the page's corner,
    ini.set("TestTool", "PosY", "0")  # where the clicks below expect it
with open(path, "w", encoding="utf-8") as f:
    ini.write(f, space_around_delimiters=False)
PY

sim_ready || { echo "the simulator stopped:"; cat "$sim_log"; exit 1; }
if [[ $mode == window ]]; then
  "$app_dir/lumetra"
else
  shot=$root/build/run/lumetra.png
  rm -f "$shot"
  # Like a technician would: skip the calibration offered after linking, then
  # press the test button a few times (standard, then tests).
  xvfb-run -a -s "-screen 0 1280x860x24" bash -c "
    '$app_dir/lumetra' & app=\$!
    sleep $wait_seconds
    win=\$(xdotool search --name 'Kavelo' | head -n1)
    if [[ -n \$win ]]; then
      xdotool key Return; sleep 1
      xdotool mousemove --window \$win 72 153 click 1; sleep 1.5
      xdotool mousemove --window \$win 199 153 click 1; sleep 0.5
      xdotool key Down Down Return; sleep 0.5
      for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --window \$win 72 153 click 1; sleep 1.2; done
    fi
    import -window root '$shot'
    kill \$app; wait \$app 2>/dev/null || true"
  [[ -s $shot ]] || { echo "no screenshot was taken"; exit 1; }
  echo "screenshot of Lumetra linked to the simulator: $shot"
fi
