#!/usr/bin/env bash
# The zip of the Windows build holds the programs, the libraries, the unwinder DLL, every data
# file and the README, and tarvix-check.exe unpacked from it alone checks a case as the Linux build
# does (so nothing it needs is missing from the zip).
#   check_zip.sh ZIP LINUX_BUILD_BIN_DIR
# Environment: WINE (default wine).
set -euo pipefail
quellen=$(cd "$(dirname "$0")/../.." && pwd)
zip=$1
lin=$(cd "$2" && pwd)
wine=${WINE:-wine}
export WINEDEBUG=${WINEDEBUG:--all}
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT

{
  printf '%s\n' tarvix/ tarvix/Tarvix.dll tarvix/vemo.dll tarvix/tarvix-check.exe tarvix/libgcc_s_dw2-1.dll \
    tarvix/README.txt tarvix/data/
  (cd "$quellen/platform" && find data -type f | sed 's|^|tarvix/|')
} | sort >"$arbeit/soll"
unzip -Z1 "$zip" | sort >"$arbeit/ist"
if ! diff -u "$arbeit/soll" "$arbeit/ist"; then
  echo "the zip does not hold what it should (- missing, + extra)"
  exit 1
fi

unzip -q "$zip" -d "$arbeit/aus"
readme="$arbeit/aus/tarvix/README.txt"
for text in "Deutsch" "English" "Tarvix.dll" "tarvix-check.exe --batch"; do
  grep -q -- "$text" "$readme" || { echo "README.txt lacks \"$text\""; exit 1; }
done

# The first start of Wine may create its prefix, which must not land in the compared output.
"$wine" "$arbeit/aus/tarvix/tarvix-check.exe" --version >/dev/null 2>&1 || true
fall="$quellen/examples/eine-meldung.json"
cp "$fall" "$arbeit/fall.json"
status=0
(cd "$arbeit" && "$wine" aus/tarvix/tarvix-check.exe fall.json >"$arbeit/win.out" 2>"$arbeit/win.err") || status=$?
erwartet=0
"$lin/tarvix-check" "$fall" >"$arbeit/lin.out" 2>"$arbeit/lin.err" || erwartet=$?
if [ "$status" -ne "$erwartet" ] || ! cmp -s "$arbeit/win.out" "$arbeit/lin.out" || ! cmp -s "$arbeit/win.err" "$arbeit/lin.err"; then
  echo "tarvix-check.exe from the zip: status $status (Linux $erwartet)"
  diff "$arbeit/lin.out" "$arbeit/win.out" || true
  cat "$arbeit/win.err"
  exit 1
fi
echo "the zip holds the Windows build"
