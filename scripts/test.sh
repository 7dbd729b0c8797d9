#!/usr/bin/env bash
# Builds Pellwick and runs every test, headless.
# Usage: scripts/test.sh [preset]   (preset: default or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
scripts/setup.sh "$preset"
ctest --preset "$preset"
