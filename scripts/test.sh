#!/usr/bin/env bash
# Builds Pellwick and runs its tests, headless.
# Usage: scripts/test.sh [preset]   (preset: ci, the default, with warnings as errors; or asan)
# The install tests, which install and remove a package as root, are left out; the README says how
# to run them.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-ci}
scripts/setup.sh "$preset"
ctest --preset "$preset"
