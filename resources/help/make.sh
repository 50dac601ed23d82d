#!/usr/bin/env bash
# Takes the guides' pictures from the run command's tour (scripts/run.sh --tour
# writes build/run/<language>/NN-<name>.png) into resources/help/guide/, at the
# width the guides show them.
set -euo pipefail
cd "$(dirname "$0")/../.."
run=build/run
[[ -d $run/en ]] || { echo "run scripts/run.sh --tour first"; exit 1; }
mkdir -p resources/help/guide
for pair in en:en zh-CN:zh zh-TW:tw; do
  IFS=: read -r tour guide <<<"$pair"
  for name in calibration bluetooth bluetooth-connecting test-page timed-test-settings library send-standard print-settings print-preview \
    device-data export-wizard-1 export-wizard-2 export-wizard-3 export-wizard-5 archive capability; do
    shot=$(ls "$run/$tour"/[0-9][0-9]-"$name".png | head -n1)
    # 8-bit palette PNGs keep the guides small.
    convert "$shot" -resize '760x760>' -strip -colors 128 "PNG8:resources/help/guide/$guide-$name.png"
  done
done
ls -l resources/help/guide
