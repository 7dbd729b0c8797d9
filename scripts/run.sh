#!/usr/bin/env bash
# Builds Pellwick and starts it. The register lives in the directory this is started from.
set -euo pipefail
here=$(pwd)
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" default
cd "$here"
exec "$root/build/default/src/pellwick" "$@"
