#!/usr/bin/env bash
# The Windows build under Wine: its export table, its version resource and library load, the unit
# tests, the end-to-end and golden cases against their expected results, and every case the same
# bytes as the Linux build's, single and batch, and a crashed batch worker costing one line.
#   run_wine_tests.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
# Environment: WINE (default wine), OBJDUMP (default i686-w64-mingw32-objdump), JOBS (parallel runs),
# WIN_ZIP (the zip of the build that make windows-zip makes; checked when given).
set -uo pipefail
quellen=$(cd "$(dirname "$0")/../.." && pwd)
win=$(cd "$1" && pwd)/bin
lin=$(cd "$2" && pwd)/bin
wine=${WINE:-wine}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
jobs=${JOBS:-4}
export WINEDEBUG=${WINEDEBUG:--all}

fehler=()
schritt() {
  local name=$1
  shift
  echo "== $name"
  if ! "$@"; then
    fehler+=("$name")
  fi
}

# The tools that run_cases.py and compare.py call as one program.
hilfe=$(mktemp -d)
trap 'rm -rf "$hilfe"' EXIT
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$wine" "$win/tarvix-check.exe" >"$hilfe/tarvix-check-wine"
chmod +x "$hilfe/tarvix-check-wine"

# The first start of Wine may create its prefix; that must not land in a compared output.
"$wine" "$win/tarvix-check.exe" --version >/dev/null 2>&1 || true

# One wine server for the whole run: left to itself it ends a few seconds after its last client,
# and a program started just then can fail with "wine client error: ... Connection reset by peer".
# A program that waits on its input keeps it (and Wine's own services, whose output goes nowhere)
# alive until the end.
sleep 100000 | "$wine" "$win/tarvix-check.exe" --batch - >/dev/null 2>&1 &
halter=$!
trap 'rm -rf "$hilfe"; pkill -P $$ -x sleep 2>/dev/null; kill $halter 2>/dev/null; wait $halter 2>/dev/null' EXIT

schritt "export table of Tarvix.dll" "$quellen/tests/windows/check_exports_pe.sh" "$objdump" "$win/Tarvix.dll" "$lin/libtarvix.so"
schritt "import table of Tarvix.dll: host operations on the list" "$quellen/tests/plugin/check_host_imports.sh" \
  "$quellen/tests/plugin/host_operations.txt" --pe "$objdump" "$win/Tarvix.dll" vemo.dll
# The version program and the unit tests as the Windows build registered them (run with Wine).
schritt "version resource, library load, unit tests" ctest --test-dir "$1" --output-on-failure \
  -R '^windows_(version_resource|unit_tests)$'
schritt "end-to-end cases (tests/cases)" python3 "$quellen/tests/run_cases.py" "$hilfe/tarvix-check-wine" "$quellen/tests/cases"
schritt "golden cases (tests/golden)" python3 "$quellen/tests/golden/compare.py" "$hilfe/tarvix-check-wine"
schritt "the same bytes as the Linux build" python3 "$quellen/tests/windows/compare_builds.py" --wine "$wine" -j "$jobs" \
  "$lin/tarvix-check" "$win/tarvix-check.exe"
schritt "a crashed worker costs one line" python3 "$quellen/tests/windows/crash_batch.py" --wine "$wine" \
  "$lin/tarvix-check" "$lin/libtarvix_crashing.so" "$win/tarvix-check.exe" "$win/tarvix_crashing.dll"
# Reports beside a batch with worker processes: each file put in place (a worker must not hold it
# open), the jsonl report the same bytes as standard output.
berichte_beim_batch() {
  local d rc=0
  d=$(mktemp -d)
  head -40 "$quellen/tests/golden/all.cases.jsonl" >"$d/faelle.jsonl"
  (cd "$d" && "$wine" "$win/tarvix-check.exe" --batch faelle.jsonl --jobs 2 --report jsonl=bericht.jsonl \
     --report summary=bericht.json --report junit=bericht.xml >aus.jsonl 2>fehler.txt) || rc=$?
  if [ "$rc" -gt 1 ] || ! cmp -s "$d/aus.jsonl" "$d/bericht.jsonl" || [ ! -s "$d/bericht.json" ] ||
     [ ! -s "$d/bericht.xml" ] || ls "$d" | grep -q '\.tmp$'; then
    echo "status $rc"; cat "$d/fehler.txt"; ls "$d"; rm -rf "$d"; return 1
  fi
  echo "reports of a batch with --jobs 2: in place, jsonl equal to the output"
  rm -rf "$d"
}
schritt "reports beside a batch with workers" berichte_beim_batch
if [ -n "${WIN_ZIP:-}" ]; then
  schritt "the zip of the build" env WINE="$wine" "$quellen/tests/windows/check_zip.sh" "$WIN_ZIP" "$lin"
fi

if [ ${#fehler[@]} -gt 0 ]; then
  echo "Windows tests FAILED:"
  printf '  %s\n' "${fehler[@]}"
  exit 1
fi
echo "Windows tests: all passed"
