#!/usr/bin/env bash
# Runs the four fuzz targets side by side for a bounded time; exits non-zero
# on any finding.
#
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS [libFuzzer options...]
#
# BUILD_DIR is a build with -DTINTARO_FUZZ=ON. Each target works in
# BUILD_DIR/fuzz-run/<target>/: corpus/ (kept between runs), seeds/ (copied
# afresh from tests/fixtures/ and examples/), artifacts/ (the inputs of
# findings) and its logs. Extra options go to every target, for instance
# -jobs=4 -workers=4 for four processes per target. MAX_LEN (default 16384)
# bounds the input size.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [libFuzzer options...]" >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) || exit 2
seconds=$2
shift 2
targets=(fuzz_element_tree fuzz_stop_decoder fuzz_export_run fuzz_xml_reading)

for target in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "missing $build/fuzz/$target: build with -DTINTARO_FUZZ=ON first" >&2
    exit 2
  fi
done

seed() {
  local seeds=$1 file name
  rm -rf "$seeds"
  mkdir -p "$seeds"
  while IFS= read -r -d '' file; do
    name=${file#"$repo"/}
    cp "$file" "$seeds/${name//\//_}"
  done < <(find "$repo/tests/fixtures" "$repo/examples" -type f -print0)
}

pids=()
for target in "${targets[@]}"; do
  work=$build/fuzz-run/$target
  mkdir -p "$work/corpus" "$work/artifacts"
  rm -f "$work"/*.log
  seed "$work/seeds"
  (
    cd "$work" &&
      exec "$build/fuzz/$target" -dict="$repo/fuzz/tintaro.dict" -max_total_time="$seconds" \
        -max_len="${MAX_LEN:-16384}" -timeout=20 -print_final_stats=1 -artifact_prefix=artifacts/ \
        "$@" corpus seeds >run.log 2>&1
  ) &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  work=$build/fuzz-run/$target
  wait "${pids[$i]}"
  status=$?
  # With -jobs each run logs to fuzz-N.log (and run.log repeats them all);
  # without, the one run logs to run.log.
  logs=("$work"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$work/run.log")
  executions=$(cat "${logs[@]}" | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{n += $1} END {print n + 0}')
  findings=$(find "$work/artifacts" -type f | sort)
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    failed=1
    echo "$target: FINDING after $executions executions (exit code $status)"
    for log in "$work"/*.log; do
      grep -q -E 'ERROR|invariant broken|runtime error|Timeout|out-of-memory' "$log" && tail -n 60 "$log"
    done
    for file in $findings; do
      echo "  input: $file"
      echo "  reproduce: $build/fuzz/$target $file"
    done
  else
    echo "$target: $executions executions in ${seconds} s, no finding"
  fi
done
exit $failed
