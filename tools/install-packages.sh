#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are not installed yet (with sudo when
# not run as root); does nothing when every one is there. Architecture-qualified names (wine32:i386)
# are fine; the i386 architecture is added first when one of them needs it.
set -euo pipefail
fehlend=()
for p in "$@"; do
  dpkg -s "$p" >/dev/null 2>&1 || fehlend+=("$p")
done
[ ${#fehlend[@]} -eq 0 ] && exit 0
echo "installing: ${fehlend[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
for p in "${fehlend[@]}"; do
  if [[ "$p" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
done
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${fehlend[@]}"
