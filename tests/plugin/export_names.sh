# What the version script plugin/exports.map exports, for the export checks of both plug-ins
# (sourced): eintritt holds the C names, klassen_muster an extended regular expression that a
# demangled member of an exported class matches.
#   export_names MAP
export_names() {
  local karte=$1
  [ -r "$karte" ] || { echo "cannot read $karte"; return 1; }
  local ohne
  ohne=$(sed -e 's:/\*.*\*/::g' "$karte")
  # C names: "name;" outside the extern "C++" block.
  mapfile -t eintritt < <(awk '/extern "C\+\+"/ { drin = 1 } drin && /}/ { drin = 0; next } !drin' <<<"$ohne" |
                          sed -nE 's/^[[:space:]]*([A-Za-z_][A-Za-z0-9_]*);[[:space:]]*$/\1/p')
  local klassen
  klassen=$(sed -nE 's/^[[:space:]]*vemo::([A-Za-z0-9_:]+)::\*;[[:space:]]*$/\1/p' <<<"$ohne" | paste -sd'|')
  [ ${#eintritt[@]} -gt 0 ] && [ -n "$klassen" ] || { echo "no C names or no classes in $karte"; return 1; }
  klassen_muster="^vemo::($klassen)::"
}
