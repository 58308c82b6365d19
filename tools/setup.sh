#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
set -euo pipefail
"$(dirname "$0")/install-packages.sh" cmake g++ make python3 binutils libgtest-dev libgmock-dev \
  nlohmann-json3-dev libcli11-dev chromium libxml2-utils libcpp-httplib-dev pkgconf
