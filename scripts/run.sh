#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Kestrin and starts it on the simulated chip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build
"$root/scripts/build.sh" release --programs
exec "$root/build/release/src/ui/kestrin" --simulate "$@"
