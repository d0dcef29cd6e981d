#!/usr/bin/env bash
# Sets up, builds in release mode, and runs the main job on a realistic sample: a 14-day readings
# folder written by the fixture generator (out/sample-readings) becomes report.html, verdict.txt
# and verdict-card.svg in out/report; verdict.txt is printed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
echo "Built $root/build/release/Harrowvellin.app"

readings="$root/out/sample-readings"
report="$root/out/report"
rm -rf "$readings"
# A busy 16 GB laptop measured every 30 minutes for 14 days, with GPU figures and the detailed
# memory counters, as the capture script would have written it.
"$root/build/release/tools/hvl-fixtures" "$readings" --days 14 --profile busy --ram 16 --gpu
status=0
"$root/build/release/tools/hvl-report" "$readings" "$report" || status=$?
if [ "$status" -eq 2 ]; then
  echo "hvl: the report could not be made" >&2
  exit 2
fi
echo
echo "Report: $report/report.html"
if [ "$status" -ne 0 ] || [ ! -f "$report/verdict.txt" ]; then
  echo "No verdict for these readings; report.html says why."
  exit 1
fi
echo "--- $report/verdict.txt ---"
cat "$report/verdict.txt"
