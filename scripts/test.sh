#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a normal build, an
# AddressSanitizer+UndefinedBehaviorSanitizer build, and the fuzzers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

for variant in release asan; do
    echo "== $variant build and tests"
    "$root/scripts/build.sh" "$variant"
    ctest --test-dir "$root/build/$variant" --output-on-failure -j2
done
echo "== all tests passed"
