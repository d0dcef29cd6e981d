#!/usr/bin/env bash
# Sets up, builds in release mode and runs every benchmark: parse and report, each with its ratio
# to a raw read, and the capture script's cost per reading, each with its target beside it; then
# any other benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench
dir="$root/build/bench/bench"
for b in parse_bench report_bench capture_bench; do
  echo "== $b"
  "$dir/$b"
done
for b in "$dir"/*_bench; do
  case "$(basename "$b")" in
    parse_bench | report_bench | capture_bench) ;;
    *) [ -x "$b" ] && { echo "== $(basename "$b")"; "$b"; } ;;
  esac
done
