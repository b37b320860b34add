#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the naming rule of src/README.md as far as a tool can: clang-tidy's
# readability-identifier-naming, configured in .clang-tidy, over every source
# file of src/ and the headers of src/ they include. Needs a configured build
# for its compile commands:
#   tidy.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cd "$root"
# Four files a run, so each process parses its shared headers once for several.
find src -name '*.cpp' | sort | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet \
    2> >(grep -v 'warnings\? generated' >&2 || true)
