#!/usr/bin/env bash
# Writes the golden images of tests/platform/ui/golden/ anew from the drawing code as it stands,
# and records in that folder's manifest.txt the versions of the libraries and fonts they were made
# with. By hand only (never from scripts/test.sh or CI): look at every image it changed (git status,
# git diff --stat) before committing it, since a golden image is what the tests hold as right.
# BUILD_DIR: the build folder to use (default build/dev, a Debug build); JOBS: build parallelism.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${BUILD_DIR:-$root/build/dev}"
jobs="${JOBS:-3}"
unset DISPLAY VALVEPOS_UI_DISPLAY
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$build" -j "$jobs" --target platform_ui_tests
# Every test that compares with a golden image writes it instead.
VALVEPOS_WRITE_GOLDEN=1 "$build/bin/platform_ui_tests" --gtest_brief=1
manifest="$root/tests/platform/ui/golden/manifest.txt"
{
  echo "# The package versions the golden images of this folder were made with (written by"
  echo "# scripts/update-ui-goldens.sh). A golden mismatch names any package whose version differs here."
  for package in fonts-liberation2 libcairo2 libpango-1.0-0; do
    echo "$package $(dpkg-query -W -f='${Version}' "$package")"
  done
} > "$manifest"
echo "Written; look at the changed images before committing them:"
git -C "$root" status --short -- tests/platform/ui/golden
