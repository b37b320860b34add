#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the folder that keeps what outlives a clone: the kernel the kernel test
# boots and the fuzzer's corpus. CI starts every run from a fresh clone, so it is
# outside it: /var/cache/kestrin for root, else $XDG_CACHE_HOME/kestrin.
# KESTRIN_CACHE_DIR names another.
set -euo pipefail
if [[ -n "${KESTRIN_CACHE_DIR:-}" ]]; then
    echo "$KESTRIN_CACHE_DIR"
elif [[ $(id -u) -eq 0 ]]; then
    echo /var/cache/kestrin
else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/kestrin"
fi
