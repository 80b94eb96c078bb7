#!/usr/bin/env bash
# Installs what is missing and runs every test twice: built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/test), then built with ThreadSanitizer (build/tsan); then
# builds the benchmark (build/bench, Release) and runs it once with --quick; then
# builds the fuzz targets (build/fuzz) and gives each a short run from its seed corpus
# (scripts/fuzz.sh, FUZZ_SMOKE_SECONDS each, default 5; 0 only replays the seeds).
# Exits non-zero when any test fails in either run, the benchmark fails or a fuzz target finds a
# fault.
# JOBS sets the build and test parallelism (default: all cores); BUILD_DIR and TSAN_BUILD_DIR
# move the two build folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" fuzz
# Every suite runs headless, also on a desktop: the one display test starts an X server of its own
# (Xvfb -displayfd) and sets its display for itself alone.
unset DISPLAY VALVEPOS_UI_DISPLAY
jobs="${JOBS:-$(nproc)}"
build="${BUILD_DIR:-$root/build/test}"
tsan_build="${TSAN_BUILD_DIR:-$root/build/tsan}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALVEPOS_SANITIZE=ON
cmake -S "$root" -B "$tsan_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALVEPOS_TSAN=ON

# The ThreadSanitizer runtime of GCC 12 knows the address layouts of up to 28 bits of mmap
# randomisation; on kernels set to more (vm.mmap_rnd_bits) every instrumented program stops at
# start-up ("unexpected memory mapping"). A small probe tells whether instrumented programs run
# here; if they run only without address randomisation, the whole ThreadSanitizer build runs
# under `setarch -R` (the build too: test discovery starts every test program).
tsan_runner=()
tsan_usable=1
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
cat > "$probe_dir/probe.cpp" <<'EOF'
#include <thread>
int main() {
  int n = 0;
  std::thread t([&] { n = 1; });
  t.join();
  return n == 1 ? 0 : 1;
}
EOF
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$tsan_build/CMakeCache.txt")
"$cxx" -std=c++20 -fsanitize=thread -pthread "$probe_dir/probe.cpp" -o "$probe_dir/probe"
if ! "$probe_dir/probe" 2> "$probe_dir/probe.err"; then
  rnd_bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo "unknown")
  echo "ThreadSanitizer programs do not start on this machine (vm.mmap_rnd_bits=$rnd_bits):" >&2
  head -n 3 "$probe_dir/probe.err" >&2
  if setarch "$(uname -m)" -R "$probe_dir/probe" 2>/dev/null; then
    echo "They start without address randomisation: the ThreadSanitizer build and its tests run" \
      "under 'setarch $(uname -m) -R'." >&2
    tsan_runner=(setarch "$(uname -m)" -R)
  else
    echo "They do not start under 'setarch $(uname -m) -R' either: THE THREADSANITIZER RUN IS" \
      "SKIPPED. Where the randomisation is the cause, 'sysctl -w vm.mmap_rnd_bits=28' lets it run." >&2
    tsan_usable=0
  fi
fi

status=0
cmake --build "$build" -j "$jobs"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}" \
LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 || status=1

if [ "$tsan_usable" -eq 1 ]; then
  # Every test runs under ThreadSanitizer: most of the system shares the platform layer's
  # threads (message queues, apartments, timers), so a filter would leave races unseen.
  export TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt}"
  "${tsan_runner[@]}" cmake --build "$tsan_build" -j "$jobs"
  "${tsan_runner[@]}" ctest --test-dir "$tsan_build" --output-on-failure -j "$jobs" --timeout 300 \
    || status=1
fi
# The benchmark's smoke run: a plain Release build of the benchmark alone (build/bench) and one
# --quick run, so that it keeps building and running; only its failure fails the script.
bench_build="${BENCH_BUILD_DIR:-$root/build/bench}"
if cmake -S "$root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null &&
   cmake --build "$bench_build" -j "$jobs" --target valvepos-bench; then
  "$bench_build/bin/valvepos-bench" --quick || { echo "valvepos-bench --quick failed" >&2; status=1; }
else
  echo "valvepos-bench does not build" >&2
  status=1
fi

# The fuzz smoke run: every target replays its seeds and fuzzes a few seconds, from a fresh
# working corpus so that earlier runs of scripts/fuzz.sh do not lengthen it, with a fixed seed so
# that what it finds can be found again.
smoke_corpus=$(mktemp -d)
trap 'rm -rf "$probe_dir" "$smoke_corpus"' EXIT
JOBS="$jobs" FUZZ_WORK_DIR="$smoke_corpus" FUZZ_SEED="${FUZZ_SEED:-1}" "$root/scripts/fuzz.sh" all "${FUZZ_SMOKE_SECONDS:-5}" || status=1
exit "$status"
