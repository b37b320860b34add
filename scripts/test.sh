#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then builds and runs every test: 30 seconds of
# fuzzing the Intel HEX reader, a release build with its tests (the kernel
# tests and the Debian packages among them; the ARM kernel test runs an armhf
# build of kestrin-cli), clang-tidy's check of the naming rule, and an
# AddressSanitizer+UndefinedBehaviorSanitizer build with its tests. Whatever
# can run beside the builds does, so neither core waits: the fuzzer, the
# kernel tests' guests as soon as the programs they run are built (their
# emulated clocks leave a core idle at times), the release tests and the
# naming check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build test
# Every source file says its licence.
"$root/scripts/spdx.sh" check
logs=$root/build/logs
mkdir -p "$logs" "$root/build/fuzz/artifacts"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

phase() {
    echo "== $* (at ${SECONDS} s)"
}

phase "includes between layers"
"$root/scripts/check_includes.sh"

phase "C++ layout (.clang-format)"
(cd "$root" && find src tests bench fuzz -name '*.cpp' -o -name '*.h' | sort |
    xargs clang-format --dry-run -Werror)

phase "fuzz build"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIN_FUZZ=ON -DKESTRIN_BUILD_UI=OFF -DKESTRIN_WERROR=ON \
    >/dev/null
cmake --build "$root/build/fuzz" --target hex_reader_fuzzer
# The corpus grows from run to run outside the clone (CI starts from a fresh
# one); the seeds in the repository are read, never written.
corpus=$("$root/scripts/cache-dir.sh")/fuzz/hex
mkdir -p "$corpus"
phase "fuzzing the HEX reader for 30 s in the background (corpus: $corpus)"
"$root/build/fuzz/fuzz/hex_reader_fuzzer" -max_total_time=30 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$root/build/fuzz/artifacts/" "$corpus" "$root/fuzz/corpus/hex" \
    >"$logs/fuzz.log" 2>&1 &
fuzz=$!

phase "the kernel tests' programs: kestrin-cli for x86 and armhf, the USB gadgets"
"$root/scripts/build.sh" armhf >"$logs/armhf-build.log" 2>&1 &
armhf=$!
"$root/scripts/build.sh" release kestrin-cli ch341a-gadget i2c-tiny-usb-gadget
wait "$armhf" || { cat "$logs/armhf-build.log"; exit 1; }
phase "kernel tests in the background"
ctest --test-dir "$root/build/release" --output-on-failure -j3 -R '^kernel_' \
    >"$logs/kernel-tests.log" 2>&1 &
kernel_tests=$!

phase "release build"
"$root/scripts/build.sh" release
phase "release tests in the background"
ctest --test-dir "$root/build/release" --output-on-failure -j2 -E '^kernel_' \
    >"$logs/release-tests.log" 2>&1 &
release_tests=$!

phase "naming rule (clang-tidy) in the background"
"$root/scripts/tidy.sh" "$root/build/release" >"$logs/tidy.log" 2>&1 &
tidy=$!

phase "asan build"
"$root/scripts/build.sh" asan

phase "waiting for the naming check"
if ! wait "$tidy"; then
    cat "$logs/tidy.log"
    echo "A name breaks the naming rule of src/README.md (scripts/tidy.sh)" >&2
    exit 1
fi

phase "waiting for the fuzzer"
if ! wait "$fuzz"; then
    tail -n 60 "$logs/fuzz.log"
    echo "The fuzzer found a fault; the input is in build/fuzz/artifacts" >&2
    exit 1
fi
grep '^Done' "$logs/fuzz.log"

# The kernel tests' guests mostly wait on their emulated clocks: the sanitizer
# tests need not wait for them.
phase "asan tests"
asan_status=0
ctest --test-dir "$root/build/asan" --output-on-failure -j2 || asan_status=$?
phase "waiting for the release tests"
release_status=0
wait "$release_tests" || release_status=$?
cat "$logs/release-tests.log"
phase "waiting for the kernel tests"
kernel_status=0
wait "$kernel_tests" || kernel_status=$?
cat "$logs/kernel-tests.log"
((asan_status == 0)) || exit "$asan_status"
((release_status == 0)) || exit "$release_status"
((kernel_status == 0)) || exit "$kernel_status"
phase "all tests passed"
