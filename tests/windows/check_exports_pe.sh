#!/usr/bin/env bash
# The export table of Tarvix.dll: what plugin/exports.map names, the entry points under
# undecorated names (no "_name", no "name@n") and the members of the descriptor classes, nothing
# else. Given the Linux plug-in as well, the two must export the very same names.
#   check_exports_pe.sh OBJDUMP Tarvix.dll [libtarvix.so]
set -euo pipefail
objdump=$1 dll=$2 so=${3:-}
cxxfilt=c++filt
. "$(dirname "$0")/../plugin/export_names.sh"
export_names "$(dirname "$0")/../../plugin/exports.map"

namen=$("$objdump" -p "$dll" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { drin = 1; next }
  drin && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ { sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print; next }
  drin && /^[[:space:]]*$/ { drin = 0 }')
fail=0
[ -n "$namen" ] || { echo "no exports found in $dll"; exit 1; }

for f in "${eintritt[@]}"; do
  grep -qx "$f" <<<"$namen" || { echo "missing export: $f"; fail=1; }
  if grep -Eq "^_+$f(@[0-9]+)?\$|^$f@[0-9]+\$" <<<"$namen"; then echo "decorated export of $f"; fail=1; fi
done

erlaubt=$klassen_muster
while read -r s; do
  case " ${eintritt[*]} " in *" $s "*) continue ;; esac
  d=$("$cxxfilt" "$s")
  if ! grep -Eq "$erlaubt" <<<"$d"; then echo "unexpected export: $s ($d)"; fail=1; fi
done <<<"$namen"

# Demangled once: grep -q in a pipe would end c++filt early, which pipefail counts as a failure.
lesbar=$("$cxxfilt" <<<"$namen")
for m in "vemo::VemoErweiterung::istFlagGesetzt" "vemo::VemoUaVzServiceErweiterung::getVeranlagungszeitraeumeFuerUnterfallArt" \
         "vemo::Bedingung::getTyp" "vemo::service::ValidierungsService::ValidierungsService"; do
  grep -q "^$m" <<<"$lesbar" || { echo "missing descriptor member: $m"; fail=1; }
done

# ELF keeps the base-object constructor and destructor (C2, D2) of an inline member as aliases
# of the complete-object ones (C1, D1) in one group; PE has no such aliases and emits only what is
# used. For these classes, without virtual bases, the two are the same function.
gleich() { sed -E 's/^(_ZN.*[^0-9])([CD])2(E)/\1\21\3/' | sort -u; }
if [ -n "$so" ]; then
  linux=$(nm -D --defined-only "$so" | awk '{print $3}' | gleich)
  windows=$(gleich <<<"$namen")
  if [ "$linux" != "$windows" ]; then
    echo "the Windows and Linux plug-ins export different names:"
    diff <(echo "$linux") <(echo "$windows") | sed -n 's/^</  only Linux:  /p; s/^>/  only Windows:/p' | head -40
    fail=1
  fi
fi
n=$(wc -l <<<"$namen")
vergleich=""
[ -n "$so" ] && vergleich=", the same as those of the Linux plug-in"
[ $fail -eq 0 ] && echo "exports: ok ($n names$vergleich)"
exit $fail
