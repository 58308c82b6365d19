#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need, only when something is missing:
# the MinGW-w64 cross compiler for 32-bit Windows and Wine with its 32-bit part (which needs the
# i386 architecture), and zip and unzip for the zip of the build. The headers of the command-line
# host and GoogleTest's sources come from the Linux build's packages (tools/setup.sh).
#   setup-windows.sh             install them
#   setup-windows.sh --packages  only name them (make test installs every stage's packages at once)
set -euo pipefail
pakete=(g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools wine wine32:i386 zip unzip)
if [ "${1:-}" = "--packages" ]; then
  echo "${pakete[@]}"
  exit 0
fi
"$(dirname "$0")/setup.sh"
"$(dirname "$0")/install-packages.sh" "${pakete[@]}"
