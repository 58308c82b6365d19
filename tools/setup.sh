#!/usr/bin/env bash
# Installs what the build and the tests need, only when something is missing.
set -euo pipefail
"$(dirname "$0")/install-packages.sh" cmake g++ make python3 binutils libgtest-dev libgmock-dev \
  nlohmann-json3-dev libcli11-dev libsimdjson-dev libcpp-httplib-dev pkgconf \
  python3-dev pybind11-dev python3-pybind11 python3-setuptools python3-pip python3-venv \
  python3-pytest python3-pandas python3-dask python3-distributed
