#!/usr/bin/env bash
# build.sh release|test : configures and builds into build/release or build/test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
jobs=${HVL_JOBS:-$(nproc 2>/dev/null || echo 2)}
case "$kind" in
  release) cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DHVL_TESTS=OFF >/dev/null ;;
  test)    cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=Debug -DHVL_SANITIZE=ON -DHVL_BENCH=OFF >/dev/null ;;
  bench)   cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DHVL_TESTS=OFF >/dev/null ;;
  *) echo "usage: build.sh release|test|bench" >&2; exit 2 ;;
esac
cmake --build "$root/build/$kind" -j "$jobs"
