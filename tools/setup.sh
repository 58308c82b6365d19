#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
set -euo pipefail
pakete=(cmake g++ make python3 binutils libgtest-dev libgmock-dev nlohmann-json3-dev libcli11-dev)
fehlend=()
for p in "${pakete[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || fehlend+=("$p")
done
if [ ${#fehlend[@]} -gt 0 ]; then
  echo "installing: ${fehlend[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${fehlend[@]}"
fi
