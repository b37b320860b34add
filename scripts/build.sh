#!/usr/bin/env bash
# Configures and builds one variant: build.sh release|asan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-release}
case "$variant" in
release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON) ;;
*) echo "usage: build.sh release|asan" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$variant" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$root/build/$variant"
