#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the fuzzers for a
# bounded time, a normal build, and an AddressSanitizer+UndefinedBehaviorSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build test

echo "== fuzz build and bounded fuzzing"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_FUZZ=ON -DKESTRIN_BUILD_UI=OFF >/dev/null
# Each fuzzer with its seed corpus. The run works on a copy, so the corpus in
# the repository stays as it is; crashes and leaks land in build/fuzz/artifacts.
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$root/build/fuzz/artifacts"
for pair in hex_reader_fuzzer:hex; do
    fuzzer=${pair%%:*}
    cmake --build "$root/build/fuzz" --target "$fuzzer"
    rm -rf "${corpus:?}"/*
    cp "$root/fuzz/corpus/${pair#*:}/"* "$corpus/"
    log="$root/build/fuzz/$fuzzer.log"
    if ! "$root/build/fuzz/fuzz/$fuzzer" -max_total_time=30 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$root/build/fuzz/artifacts/" "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$fuzzer found a fault; the input is in build/fuzz/artifacts" >&2
        exit 1
    fi
    grep '^Done' "$log"
done

for variant in release asan; do
    echo "== $variant build and tests"
    "$root/scripts/build.sh" "$variant"
    ctest --test-dir "$root/build/$variant" --output-on-failure -j2
done
echo "== all tests passed"
