#!/usr/bin/env bash
# The plug-in exports its five entry points with undecorated names and the descriptor members;
# nothing else.
set -euo pipefail
lib=$1
syms=$(nm -D --defined-only "$lib" | awk '{print $3}')
fail=0
for f in vemo_plugin_initialize vemo_plugin_get_types vemo_plugin_get_check_service \
         getVemoSharedLibProductversion getVemoSharedLibFileversion; do
  grep -qx "$f" <<<"$syms" || { echo "missing export: $f"; fail=1; }
done
allowed='^vemo::(VemoPlugin|VemoPluginV1|VemoErweiterung|VemoServiceErweiterung|VemoUaVzServiceErweiterung|VemoValidierungsServiceErweiterung|Bedingung|Abhaengigkeit|service::Service|service::ValidierungsService)::'
while read -r s; do
  case "$s" in
    vemo_plugin_initialize|vemo_plugin_get_types|vemo_plugin_get_check_service|getVemoSharedLibProductversion|getVemoSharedLibFileversion) continue ;;
  esac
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
