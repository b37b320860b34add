#!/usr/bin/env bash
# Configures and builds one variant: build.sh release|asan [TARGET]...
# Warnings are errors here (KESTRIN_WERROR); a plain cmake build only warns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-release}
shift || true
case "$variant" in
release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DKESTRIN_SANITIZE=ON) ;;
*) echo "usage: build.sh release|asan [TARGET]..." >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/build/$variant" -G Ninja -DKESTRIN_WERROR=ON "${flags[@]}" >/dev/null
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build "$root/build/$variant" --parallel "$(nproc)" "${targets[@]}"
