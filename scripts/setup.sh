#!/usr/bin/env bash
# Installs the Debian packages Pellwick needs (only those missing), then configures and builds.
# Usage: scripts/setup.sh [preset]   (preset: default, ci or asan; default is "default")
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}

scripts/install-packages.sh scripts/debian-packages.txt

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
