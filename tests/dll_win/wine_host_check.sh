#!/usr/bin/env bash
# The Windows test host (nivora_win_host.exe with the 64-bit nivora.dll) under
# Wine against glosssim, whose terminal becomes the Wine port COM5.
#
#   wine_host_check.sh prefix PREFIX          create the Wine prefix once (kept)
#   wine_host_check.sh stop PREFIX            end the prefix's Wine processes
#   wine_host_check.sh run PREFIX GLOSSSIM BIN PROGRAM SCENARIO [glosssim options...]
#
# PROGRAM is the host: nivora_win_host (linked with the import library) or
# nivora_win_loader (loads and unloads the DLL itself).
#
# One prefix serves every run. Wine missing is a failure, never a skip.
set -euo pipefail

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[[ -x $wineserver ]] || wineserver=$(command -v wineserver || true)
if [[ ! -x $wine || -z $wineserver ]]; then
  echo "Wine is missing (Debian packages wine and wine64, see scripts/install-deps.sh)" >&2
  exit 1
fi

action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all

case $action in
prefix)
  if [[ ! -f $prefix/system.reg || ! -f $prefix/.nivora-ready ]]; then
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    # Without network components and without a display: windows of the
    # null graphics driver are real windows with message queues.
    WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >/dev/null 2>&1
    "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    "$wineserver" -w
    touch "$prefix/.nivora-ready"
  fi
  echo "Wine prefix ready: $prefix"
  ;;
stop)
  [[ -d $prefix ]] && "$wineserver" -k 2>/dev/null || true
  ;;
run)
  glosssim=$3 bin=$4 program=$5 scenario=$6
  shift 6
  [[ -f $prefix/.nivora-ready ]] || { echo "no Wine prefix at $prefix (the fixture test makes it)" >&2; exit 1; }
  work=$(dirname "$prefix")/run-$scenario
  rm -rf "$work"
  mkdir -p "$work"
  link=$work/tty
  # The simulator traces the frames it reads only where they are checked.
  trace=()
  [[ $scenario == upload ]] && trace=(GLOSS_DEBUG=1)
  env "${trace[@]}" "$glosssim" --link "$link" --no-stdin --generate 3,2 --reading 12.38,250.0,-0.57 "$@" \
    >"$work/sim.out" 2>"$work/sim.log" &
  sim=$!
  trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [[ -e $link ]] && break; sleep 0.1; done
  [[ -e $link ]] || { echo "glosssim did not start"; cat "$work/sim.log"; exit 1; }
  ln -sfn "$link" "$prefix/dosdevices/com5"
  # Short settling pauses; a short answer time-out only where it is awaited.
  export NIVORA_PAUSE_PERCENT=2
  [[ $scenario == timeout ]] && export NIVORA_ANSWER_TIMEOUT_MS=1500
  # A host that crashes ends at once instead of waiting in Wine's debugger.
  export WINEDLLOVERRIDES="winedbg.exe=d"
  status=0
  (cd "$bin" && timeout 900 "$wine" "$program.exe" "$scenario" COM5) >"$work/host.out" 2>"$work/wine.log" ||
    status=$?
  cat "$work/host.out"
  # The host's last line is its verdict; a host that died early never says it.
  [[ $status == 0 ]] && ! tr -d "\r" <"$work/host.out" | grep -qx "PASS $scenario" && status=1
  if [[ $scenario == upload && $status == 0 ]]; then
    # Standard, record 1, record 1 again (rejected once), record 2, end; the
    # resent frame is the rejected one unchanged.
    mapfile -t frames < <(grep '^sim< AA 07' "$work/sim.log" || true)
    if [[ ${#frames[@]} != 5 || ${frames[1]} != "${frames[2]}" ]]; then
      echo "FAIL: expected 5 frames of command 7 with frame 1 sent twice, the simulator read:"
      printf '%s\n' "${frames[@]}"
      status=1
    fi
  fi
  if [[ $status != 0 ]]; then
    echo "--- exit status $status; Wine's output:"
    tail -n 20 "$work/wine.log"
  fi
  exit "$status"
  ;;
*)
  echo "usage: $0 prefix|stop|run PREFIX ..." >&2
  exit 2
  ;;
esac
