#!/usr/bin/env bash
# cmake --install puts the Debian layout under any prefix, and a C++ program built against the
# installed CMake package (examples/embed) checks cases in its own process with the results of
# the installed tarvix-check. The pkg-config file names the same library.
#   embed_test.sh BUILD_DIR
set -euo pipefail
quellen=$(cd "$(dirname "$0")/../.." && pwd)
bau=$(cd "$1" && pwd)
ziel=$(mktemp -d /tmp/tarvix-install.XXXXXX)
trap '[ -n "${TARVIX_KEEP:-}" ] || rm -rf "$ziel"' EXIT
prefix="$ziel/opt/tarvix"

cmake --install "$bau" --prefix "$prefix" >/dev/null
# lib/ or lib/<multiarch>/, as GNUInstallDirs chose for the configured prefix.
plugin=$(find "$prefix/lib" -name libtarvix.so -path '*/tarvix/libtarvix.so' | head -1)
[ -n "$plugin" ] || { echo "not installed: libtarvix.so"; exit 1; }
libdir=$(dirname "$(dirname "${plugin#"$prefix/"}")")
for f in bin/tarvix-check "$libdir/tarvix/libtarvix.so" "$libdir/tarvix/libvemo.so" \
         share/tarvix/message-texts.tsv share/doc/tarvix/README.md share/man/man1/tarvix-check.1.gz \
         share/bash-completion/completions/tarvix-check lib/systemd/system/tarvix-serve.service \
         "$libdir/cmake/Tarvix/TarvixConfig.cmake" "$libdir/pkgconfig/tarvix.pc"; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

# The installed program runs from the moved tree, with its own plug-in and data.
"$prefix/bin/tarvix-check" --format json "$quellen/examples/eine-meldung.json" >"$ziel/cli.json" || [ $? -eq 1 ]

cmake -S "$quellen/examples/embed" -B "$ziel/embed" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$ziel/embed" >/dev/null
status=0
"$ziel/embed/tarvix-embed" "$quellen/examples/eine-meldung.json" >"$ziel/embed.json" || status=$?
[ "$status" -eq 1 ] || { echo "tarvix-embed: status $status, expected 1"; exit 1; }
# The embedded check gives the batch line of the case: the document of tarvix-check, "zeile" first.
python3 - "$ziel/cli.json" "$ziel/embed.json" <<'PY'
import json, sys
a, b = (json.load(open(p), object_pairs_hook=list) for p in sys.argv[1:3])
assert b == [("zeile", 1)] + a, "tarvix-embed and tarvix-check differ"
PY

PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --libs tarvix | grep -q -- "-ltarvix_core"

# The installed Python module (when the build made one) checks with the installed plug-in.
if [ -d "$prefix/lib/python3/dist-packages/tarvix" ]; then
  PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 - "$quellen/examples/eine-meldung.json" "$ziel/cli.json" "$prefix" <<'PY'
import json, sys, tarvix
doc = tarvix.check(json.load(open(sys.argv[1])))
assert doc == json.load(open(sys.argv[2])), "the installed module and tarvix-check differ"
assert tarvix.Checker().plugin.startswith(sys.argv[3]), tarvix.Checker().plugin
PY
fi
echo "installation and embedding: ok"
