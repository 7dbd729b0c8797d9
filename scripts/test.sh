#!/usr/bin/env bash
# Builds Pellwick and runs every test, headless.
# Usage: scripts/test.sh [preset]   (preset: ci, the default, with warnings as errors; or asan)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
scripts/setup.sh "$preset"
ctest --preset "$preset"
