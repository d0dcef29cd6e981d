#!/usr/bin/env bash
# Sets up, builds in release mode and runs every benchmark; each prints its ratio to a raw read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench
for b in "$root"/build/bench/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
