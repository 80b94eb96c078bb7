#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/, with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/fuzz) and runs one target or all of them for SECONDS each
# (default 60), several at once. Prints per target the executions, the rate, the corpus size and
# any crash, hang or leak, and exits non-zero when a target found one.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#
# SECONDS 0 only replays the corpus. Each target starts from its seeds (fuzz/corpus/<target>/,
# read only) and its working corpus (build/fuzz/corpus/<target>/, where new inputs go); what a
# target finds lands in build/fuzz/artifacts/<target>/, its output in build/fuzz/logs/<target>.log.
# JOBS sets the build parallelism (default: all cores), FUZZ_PARALLEL the number of targets that
# run at once (default 4), BUILD_DIR moves the build folder, FUZZ_WORK_DIR the working corpora,
# FUZZ_SEED fixes libFuzzer's random seed (so that a run can be repeated; default: a new seed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target="${1:-all}"
seconds="${2:-60}"
jobs="${JOBS:-$(nproc)}"
parallel="${FUZZ_PARALLEL:-4}"
build="${BUILD_DIR:-$root/build/fuzz}"
work="${FUZZ_WORK_DIR:-$build/corpus}"

"$root/scripts/setup.sh" fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVALVEPOS_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs"

mapfile -t all < <(cd "$root/fuzz" && ls ./*.cpp | sed 's|^\./||; s|\.cpp$||' | grep -v '^FuzzSupport$')
if [ "$target" = "all" ]; then
  targets=("${all[@]}")
elif [ -f "$root/fuzz/$target.cpp" ] && [ "$target" != "FuzzSupport" ]; then
  targets=("$target")
else
  echo "unknown fuzz target '$target'; the targets: ${all[*]}" >&2
  exit 2
fi

# The dictionaries of a target's formats (fuzz/dict/), joined into one file for libFuzzer.
dictionaries() {
  case "$1" in
    XmlDocument|XmlDocumentValidated|DeviceType|ParameterDocument|UserInformation|HartResponse|LanguageXml|FunctionCall|DtmInitNew|DtmConfig|DtmSetParameters)
      echo xml fdt ;;
    XdrSchema) echo xml xdr fdt ;;
    XdrTypedValue) echo xdr ;;
    XmlSelection|XmlSelectionNamespaces) echo selection ;;
    RegistryFile) echo registry ;;
    RegistrarScript) echo registrar ;;
    DataSetStream|DtmPersistStream) echo stream xml fdt ;;
    StreamString|StreamVariant) echo stream ;;
    HartReply) echo hart ;;
  esac
}

run() {
  local name="$1"
  local corpus="$work/$name" artifacts="$build/artifacts/$name" log="$build/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$build/logs" "$build/dict"
  local args=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/")
  local dict="$build/dict/$name.dict"
  : > "$dict"
  for d in $(dictionaries "$name"); do cat "$root/fuzz/dict/$d.dict" >> "$dict"; done
  [ -s "$dict" ] && args+=(-dict="$dict")
  if [ "$seconds" -eq 0 ]; then args+=(-runs=0); else args+=(-max_total_time="$seconds"); fi
  [ -n "${FUZZ_SEED:-}" ] && args+=(-seed="$FUZZ_SEED")
  # The targets read the project's files from the source tree; they run from the artifacts folder
  # so that nothing they write lands elsewhere.
  (cd "$artifacts" && "$build/bin/$name" "${args[@]}" "$corpus" "$root/fuzz/corpus/$name") > "$log" 2>&1
}

pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run "$name" &
  pids+=($!)
  names+=("$name")
done
status=0
printf '%-24s %12s %9s %8s  %s\n' target executions exec/s corpus result
for i in "${!names[@]}"; do
  name="${names[$i]}"
  rc=0
  wait "${pids[$i]}" || rc=$?
  log="$build/logs/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  corpus=$(find "$work/$name" -type f | wc -l)
  seeds=$(find "$root/fuzz/corpus/$name" -type f 2>/dev/null | wc -l)
  result="ok"
  if [ "$rc" -ne 0 ]; then
    status=1
    kind=$(grep -m1 -oE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer): [a-z-]+|runtime error|fuzz rule broken: .*|deadly signal|timeout' "$log" || true)
    artifact=$(grep -m1 -oE "(crash|leak|timeout|oom|slow-unit)-[0-9a-f]+" "$log" || true)
    result="FAILED (${kind:-exit $rc}) ${artifact:+$build/artifacts/$name/$artifact} log: $log"
  fi
  printf '%-24s %12s %9s %8s  %s\n' "$name" "${execs:-?}" "${rate:-?}" "$((corpus + seeds))" "$result"
done
exit "$status"
