#!/usr/bin/env bash
# Installs what is missing, builds the benchmark valvepos-bench (Release, no sanitizers) in
# build/bench and runs it with the options given, e.g.
#   bash scripts/bench.sh --json build/bench/figures.json
#   bash scripts/bench.sh --quick
# The exit code is the benchmark's: 0 every measurement ran, 1 one failed, 2 bad options.
# JOBS limits the build's parallelism (default: all cores); BENCH_BUILD_DIR moves the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs="${JOBS:-$(nproc)}"
build="${BENCH_BUILD_DIR:-$root/build/bench}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$jobs" --target valvepos-bench
set +e
"$build/bin/valvepos-bench" "$@"
status=$?
set -e
exit "$status"
