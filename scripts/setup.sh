#!/usr/bin/env bash
# Installs what is missing for each purpose named: build (building and running
# Kestrin, scripts/packages-build.txt) and test (the test command,
# scripts/packages-test.txt, and the kernel the kernel test boots).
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
        "$here/fetch-kernel.sh" "$("$here/cache-dir.sh")/kernel"
    fi
done
