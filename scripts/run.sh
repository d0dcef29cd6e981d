#!/usr/bin/env bash
# Sets up and builds in release mode. On a desktop (DISPLAY or WAYLAND_DISPLAY set) it starts the
# app, which lives in the tray. Without a display it runs the app headless in sandbox mode on a
# realistic sample: a 14-day readings folder written by the fixture generator becomes the report
# (report.html, verdict.txt, verdict-card.svg) made on launch, the menu is opened and photographed
# next to it, verdict.txt and the picture's path are printed, and the app quits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
app="$root/build/release/Harrowvellin.app"
echo "Built $app"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${HVL_HEADLESS:-}" ]; then
  exec "$app/Contents/MacOS/Harrowvellin"
fi

# Headless: the sandbox keeps everything below out/sandbox, with its own settings folder.
sandbox="$root/out/sandbox"
rm -rf "$sandbox"
mkdir -p "$sandbox/.config" "$sandbox/.runtime"
chmod 700 "$sandbox/.runtime"
data="$sandbox/MacBook-Quorrel"
# A finished run of a busy 16 GB laptop, measured every 30 minutes for 14 days.
"$root/build/release/tools/hvl-fixtures" "$data" --days 14 --profile busy --ram 16 --gpu --done
report="$data/report"
mkdir -p "$report"
XDG_CONFIG_HOME="$sandbox/.config" XDG_RUNTIME_DIR="$sandbox/.runtime" QT_QPA_PLATFORM=offscreen \
  "$app/Contents/MacOS/Harrowvellin" --sandbox-home "$sandbox" --report-on-launch --no-open \
  --open-menu-after 1 --snapshot-menu "$report/menu.png" --quit-after 4 2> "$sandbox/app.log" || true
grep "^hvl: " "$sandbox/app.log" >&2 || true
echo
echo "Report: $report/report.html"
echo "Menu picture: $report/menu.png"
if [ ! -f "$report/verdict.txt" ]; then
  echo "No verdict for these readings; report.html says why."
  exit 1
fi
echo "--- $report/verdict.txt ---"
cat "$report/verdict.txt"
