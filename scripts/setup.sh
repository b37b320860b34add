#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing for each purpose named: build (building and running
# Kestrin, scripts/packages-build.txt) and test (the test command,
# scripts/packages-test.txt, and the x86 and ARM kernels the kernel tests boot).
#   setup.sh build [test]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(($#)) || set -- build

missing=()
for purpose in "$@"; do
    list=$here/packages-$purpose.txt
    [[ -f "$list" ]] || { echo "setup.sh: unknown purpose '$purpose' (build or test)" >&2; exit 2; }
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
    done <"$list"
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for purpose in "$@"; do
    if [[ $purpose == test ]]; then
        # The ARM kernel and busybox are armhf packages, listed only once dpkg
        # knows the architecture.
        if ! dpkg --print-foreign-architectures | grep -qx armhf; then
            if ((EUID != 0)); then
                echo "setup.sh: the ARM kernel test needs dpkg's armhf architecture; run" \
                    "scripts/setup.sh test once as root to add it" >&2
                exit 1
            fi
            echo "Adding the armhf architecture to dpkg for the ARM kernel test"
            dpkg --add-architecture armhf
            apt-get update -q
        fi
        cache=$("$here/cache-dir.sh")
        "$here/fetch-kernel.sh" amd64 "$cache/kernel"
        "$here/fetch-kernel.sh" armhf "$cache/kernel-armhf"
    fi
done
