#!/usr/bin/env bash
# The plug-in imports from the host only the operations of tests/plugin/host_operations.txt;
# everything else it imports belongs to the C and C++ run-time.
#   check_host_imports.sh LIST libtarvix.so libvemo.so              (Linux: undefined dynamic symbols)
#   check_host_imports.sh LIST --pe OBJDUMP Tarvix.dll vemo.dll     (Windows: the import table)
# On Linux a host import is an undefined symbol of the plug-in that the host's library defines;
# any other undefined symbol in the host's namespace would be one the host does not have.
set -euo pipefail
liste=$1
shift
erlaubt=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' "$liste" | grep -v '^$' | sort -u)
[ -n "$erlaubt" ] || { echo "no host operations in $liste"; exit 1; }

if [ "$1" = "--pe" ]; then
  objdump=$2 dll=$3 host=$4
  # "DLL Name: x.dll", then one line per imported name: hint, ordinal or name.
  namen=$("$objdump" -p "$dll" | awk -v host="$host" '
    /^[[:space:]]*DLL Name:/ { aktuell = tolower($3); next }
    /^[[:space:]]*$/ { next }
    aktuell == tolower(host) && /^[[:space:]]+[0-9a-fA-F]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+$/ { print $3 }')
  grep -qi "DLL Name: $host" < <("$objdump" -p "$dll") || { echo "$dll imports nothing from $host"; exit 1; }
  ziel="$dll (from $host)"
else
  lib=$1 host=$2
  offen=$(nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
  # The platform library also defines the C++ run-time's unwinder entry points (_Unwind_*), which
  # it hands on to libgcc_s: run-time names, not host operations.
  vom_host=$(nm -D --defined-only "$host" | awk '{print $NF}' | sed 's/@.*//' | grep -v '^_Unwind_' | sort -u)
  namen=$( (comm -12 <(echo "$offen") <(echo "$vom_host"); grep -E '^_Z[A-Z]*N?4vemo' <<<"$offen" || true) | sort -u)
  ziel=$lib
fi
[ -n "$namen" ] || { echo "no host imports found in $ziel"; exit 1; }

# Qualified names without argument lists and ABI tags.
lesbar=$(c++filt <<<"$namen" | sed -E -e 's/\[abi:[a-z0-9]+\]//g' -e 's/\(.*$//' | sort -u)
fremd=$(comm -23 <(echo "$lesbar") <(echo "$erlaubt"))
if [ -n "$fremd" ]; then
  echo "$ziel imports host operations that are not on the list:"
  sed 's/^/  /' <<<"$fremd"
  exit 1
fi
echo "host imports: ok ($(wc -l <<<"$lesbar") operations, all on the list)"
