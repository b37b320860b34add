#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `objcopy -I ihex -O binary` on a full 64 KiB image in Intel HEX, as a
# whole process, to set beside hex_codec_bench's BM_LoadHex64KiB. The file has
# the layout Kestrin writes (16-byte records, CR LF). Prints the median of N runs.
set -euo pipefail
runs=${1:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 65536 /dev/urandom >"$work/image.bin"
objcopy -I binary -O ihex "$work/image.bin" "$work/image.hex"
times=()
for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    objcopy -I ihex -O binary "$work/image.hex" "$work/out.bin"
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
done
cmp -s "$work/image.bin" "$work/out.bin" || { echo "objcopy did not read the file back" >&2; exit 1; }
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
echo "objcopy -I ihex -O binary, 64 KiB image ($(stat -c %s "$work/image.hex") bytes of HEX): median ${median} us over ${runs} runs"
