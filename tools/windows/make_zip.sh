#!/usr/bin/env bash
# The zip of the Windows build: its programs and libraries, the compiler's unwinder DLL, the data
# folder and the README (German and English) in one folder "tarvix".
#   make_zip.sh WINDOWS_BIN_DIR ZIP
set -euo pipefail
quellen=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "$1" && pwd)
ziel=$(realpath -m "$2")
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
mkdir "$arbeit/tarvix"
for f in Tarvix.dll vemo.dll tarvix-check.exe libgcc_s_dw2-1.dll; do
  cp "$bin/$f" "$arbeit/tarvix/"
done
cp -r "$bin/data" "$arbeit/tarvix/data"
# For Notepad on any Windows: a byte-order mark that says UTF-8, and "\r\n" line ends.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$quellen/tools/windows/zip_readme.txt"; } >"$arbeit/tarvix/README.txt"
rm -f "$ziel"
(cd "$arbeit" && zip -q -r -X "$ziel" tarvix)
echo "$ziel"
