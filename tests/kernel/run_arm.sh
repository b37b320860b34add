#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs kestrin-cli built for armhf against a real kernel's i2c-dev on a
# plain-I2C adapter: boots Debian's armhf kernel under qemu on the
# vexpress-a9 board with a 24C32 and a 24C256 on its I2C bus, each backed by
# a file here, from an initramfs made with busybox-static for armhf, and runs
# init-arm.sh there. After the guest ends, each chip's file must hold what
# the guest wrote.
#
# usage: run_arm.sh KESTRIN-CLI-ARMHF WORKDIR
# The kernel and busybox come from the cache scripts/setup.sh test fills
# (see scripts/cache-dir.sh), so the test itself needs no network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/boot.sh"

# Without the armhf build (a plain cmake --build) the test is skipped, with the reason.
if [[ ! -f "$1" ]]; then
    echo "kernel_arm skipped: no kestrin-cli for armhf at $1; build it with scripts/build.sh armhf" >&2
    exit 77
fi
file -bL "$1" | grep -q 'ARM.*statically linked' ||
    fail "$1 is not a statically linked ARM program; build it with scripts/build.sh armhf"
cli=$(realpath "$1")
work=$(mkdir -p "$2" && realpath "$2")
kernel=$(kernel_folder kernel-armhf i2c-versatile i2c-dev at24)

root=$work/initramfs
new_root "$root" "$kernel" "$here/init-arm.sh"
cp "$kernel/busybox" "$root/bin/busybox"
arm-linux-gnueabihf-strip -o "$root/usr/bin/kestrin-cli" "$cli"
declare -A sizes=([24C32]=4096 [24C256]=32768)
declare -A addresses=([24C32]=0x50 [24C256]=0x54)
chips=()
for chip in 24C32 24C256; do
    head -c "${sizes[$chip]}" /dev/urandom >"$root/data/$chip.before"
    head -c "${sizes[$chip]}" /dev/urandom >"$root/data/$chip.bin"
    cp "$root/data/$chip.before" "$work/$chip.eeprom"
    if [[ $chip == 24C32 ]]; then
        head -c 4096 /dev/urandom >"$root/data/24C32-smbus-block.bin"
        head -c 4096 /dev/urandom >"$root/data/24C32-smbus-byte.bin"
    fi
    chips+=(-drive "if=none,id=chip$chip,file=$work/$chip.eeprom,format=raw"
        -device "at24c-eeprom,bus=i2c,address=${addresses[$chip]},rom-size=${sizes[$chip]},drive=chip$chip")
done
pack "$root" "$work/initramfs.cpio"

echo "kernel test: $(cat "$kernel/package") on ARM"
# The adapter bit-bangs the bus with delay loops between edges, which qemu's
# bus does not need: with a delay loop a thousandth of the calibrated one the
# guest's work takes seconds instead of minutes. The board's sound device
# gets no host audio.
boot "$work/console.log" qemu-system-arm -M vexpress-a9 -m 256 -smp 1 \
    -audiodev none,id=silent -global pl041.audiodev=silent "${chips[@]}" \
    -kernel "$kernel/vmlinuz" -dtb "$kernel/board.dtb" -initrd "$work/initramfs.cpio" \
    -append "console=ttyAMA0 quiet loglevel=3 panic=-1 lpj=2408"
for chip in 24C32 24C256; do
    cmp "$root/data/$chip.bin" "$work/$chip.eeprom" ||
        fail "the $chip's contents after the guest are not what it wrote"
    echo "KESTRIN-CHECK ok $chip-in-host-file"
done
echo "kernel test: passed"
