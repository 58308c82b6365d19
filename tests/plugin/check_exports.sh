#!/usr/bin/env bash
# The plug-in exports what plugin/exports.map names: its entry points with undecorated names and
# the descriptor members; nothing else.
#   check_exports.sh libtarvix.so [exports.map]
set -euo pipefail
lib=$1
. "$(dirname "$0")/export_names.sh"
export_names "${2:-$(dirname "$0")/../../plugin/exports.map}"
syms=$(nm -D --defined-only "$lib" | awk '{print $3}')
fail=0
for f in "${eintritt[@]}"; do
  grep -qx "$f" <<<"$syms" || { echo "missing export: $f"; fail=1; }
done
allowed=$klassen_muster
while read -r s; do
  case " ${eintritt[*]} " in *" $s "*) continue ;; esac
  d=$(c++filt "$s")
  if ! grep -Eq "$allowed" <<<"$d"; then echo "unexpected export: $d"; fail=1; fi
done < <(grep -v -x -E '' <<<"$syms")
# Demangled once: grep -q in a pipe would end c++filt early, which pipefail counts as a failure.
lesbar=$(c++filt <<<"$syms")
for m in "vemo::VemoErweiterung::istFlagGesetzt" "vemo::VemoUaVzServiceErweiterung::getVeranlagungszeitraeumeFuerUnterfallArt" \
         "vemo::Bedingung::getTyp" "vemo::service::ValidierungsService::ValidierungsService"; do
  grep -q "^$m" <<<"$lesbar" || { echo "missing descriptor member: $m"; fail=1; }
done
[ $fail -eq 0 ] && echo "exports: ok"
exit $fail
