#!/usr/bin/env bash
# Installs what is missing, builds the DTM library, the support library and the command-line
# frame without sanitizers (build/run) and runs the frame (main job v1) with the options given, e.g.
#   bash scripts/run.sh --device-type "MXR140-V2 <Rev1>" --tag PV-101 --address 3
#   bash scripts/run.sh --method manual_adjust_method --answer ok    # then answer on the terminal
# The exit code is the frame's: 0 every step answered as expected, 1 a step did not, 2 bad options.
# JOBS limits the build's parallelism (default: all cores); BUILD_DIR moves the build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs="${JOBS:-$(nproc)}"
build="${BUILD_DIR:-$root/build/run}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$jobs" --target ValvePosDtm dtmPellium_01 valvepos-frame
set +e
"$build/bin/valvepos-frame" "$@"
status=$?
set -e
exit "$status"
