#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one variant:
#   build.sh release|asan [--programs] [TARGET]...
#   build.sh armhf
# --programs builds the two programs alone, without the tests (BUILD_TESTING=OFF),
# so only the packages scripts/packages-build.txt lists are needed. armhf builds
# kestrin-cli alone for 32-bit ARM, statically linked so the ARM kernel test's
# initramfs needs no libraries (g++-arm-linux-gnueabihf, in packages-test.txt),
# and without the CH341A: libusb links statically only with a libudev.a, which
# Debian does not ship.
# Warnings are errors here (KESTRIN_WERROR); a plain cmake build only warns.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
variant=${1:-release}
shift || true
case "$variant" in
release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
# Line tables (-g1) are all the sanitizers need to name file and line. -O1,
# which their documentation advises, runs the tests in about 60% of the CPU
# time of -O0 (the tests' own code stays at -O0: tests/CMakeLists.txt). Clang
# compiles it in half the time GCC takes with the sanitizers, and the release
# build's GCC and this build's clang hold the code to both compilers' warnings.
asan)
    flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
        "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" -DKESTRIN_SANITIZE=ON)
    ;;
armhf)
    flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/arm-linux-gnueabihf.cmake"
        -DKESTRIN_BUILD_UI=OFF -DKESTRIN_CH341A=OFF -DCMAKE_EXE_LINKER_FLAGS=-static)
    set -- --programs kestrin-cli
    ;;
*) echo "usage: build.sh release|asan [--programs] [TARGET]... | build.sh armhf" >&2; exit 2 ;;
esac
testing=ON
if [[ "${1:-}" == --programs ]]; then
    testing=OFF
    shift
fi
# Where ccache is installed (the test command installs it), compiles that are
# the same as in an earlier run, from any clone on this machine, come from its
# cache outside the clone; the compiler still sees every changed file.
if command -v ccache >/dev/null; then
    flags+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_DIR=${CCACHE_DIR:-$("$root/scripts/cache-dir.sh")/ccache}
    export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-4G}
    # A compile not in the cache runs once, without a second pass of the
    # preprocessor to hash it: its dependency file names what it read.
    export CCACHE_DEPEND=1
    # Files written just before their compile (a fresh clone's, the unity
    # files) are hashed by content all the same.
    export CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
    # Qt's test library defines the clone's own folders for QFINDTESTDATA,
    # which no test uses: without this, the window's tests would compile anew
    # in every clone.
    export CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
fi
cmake -S "$root" -B "$root/build/$variant" -G Ninja -DKESTRIN_WERROR=ON -DBUILD_TESTING=$testing \
    "${flags[@]}" >/dev/null
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
cmake --build "$root/build/$variant" --parallel "$(nproc)" "${targets[@]}"
