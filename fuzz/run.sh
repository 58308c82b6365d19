#!/usr/bin/env bash
# Runs every fuzz target of a build at the same time, each for the given seconds on its corpus.
#   fuzz/run.sh BUILD SECONDS
# Ends with status 1 when a target found an input that breaks a promise, crashes, leaks or hangs;
# the input is then in BUILD/funde/TARGET/.
set -euo pipefail
build=$1
sekunden=$2
quellen=$(cd "$(dirname "$0")/.." && pwd)
ziele=(case_reader validation)
declare -A optionen=(
  [case_reader]="-max_len=16384 -dict=$quellen/fuzz/case_reader.dict"
  [validation]="-max_len=8192"
)
pids=()
for z in "${ziele[@]}"; do
  mkdir -p "$build/korpus/$z" "$build/funde/$z" "$build/logs"
  # shellcheck disable=SC2086
  "$build/bin/${z}_fuzz" -max_total_time="$sekunden" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/funde/$z/" ${optionen[$z]} "$build/korpus/$z" >"$build/logs/$z.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!ziele[@]}"; do
  z=${ziele[$i]}
  if wait "${pids[$i]}"; then
    echo "$z: $(grep -m1 'stat::number_of_executed_units' "$build/logs/$z.log" | awk '{print $2}') inputs, nothing found"
  else
    status=1
    echo "$z: FOUND a failing input (log: $build/logs/$z.log):"
    grep -E 'ERROR|broken promise|SUMMARY|Test unit written' "$build/logs/$z.log" | head -5 || true
  fi
done
exit $status
