#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs kestrin-cli against the kernel's real USB stack: boots the Debian
# amd64 kernel under qemu (software emulation) from an initramfs made here,
# where dummy_hcd connects the kernel's USB host side to its device side,
# and init-usb.sh presents emulated USB devices there through gadgetfs: a
# CH341A, which kestrin-cli drives through libusb and usbfs, and an
# i2c-tiny-usb adapter, which the kernel's own driver makes an i2c-dev bus
# of. Both carry the simulator's chip. A boot of its own, so it runs beside
# kernel_x86.
#
# usage: run_usb.sh KESTRIN-CLI CH341A-GADGET I2C-TINY-USB-GADGET WORKDIR
# The kernel comes from the cache scripts/setup.sh test fills (see
# scripts/cache-dir.sh), so the test itself needs no network; the initramfs
# is made in WORKDIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/boot.sh"

(($# == 4)) || fail "usage: run_usb.sh KESTRIN-CLI CH341A-GADGET I2C-TINY-USB-GADGET WORKDIR"
work=$(mkdir -p "$4" && realpath "$4")
kernel=$(kernel_folder kernel usbcore udc-core dummy_hcd gadgetfs i2c-tiny-usb i2c-dev)

root=$work/initramfs
new_root "$root" "$kernel" "$here/init-usb.sh"
cp /bin/busybox "$root/bin/busybox"
setpriv=$(command -v setpriv)
cp --parents -L "$setpriv" "$root"
copy_libraries "$root" "$setpriv"
# Stripped: less to pack, and for the guest to unpack.
for program in "$1" "$2" "$3"; do
    strip -o "$root/usr/bin/$(basename "$program")" "$(realpath "$program")"
    copy_libraries "$root" "$program"
done
head -c 1024 /dev/urandom >"$root/data/24C08.bin"
head -c 1024 /dev/urandom >"$root/data/24C08-other.bin"
head -c 32768 /dev/urandom >"$root/data/24C256.bin"
head -c 131072 /dev/urandom >"$root/data/24CM01.bin"
head -c 512 /dev/urandom >"$root/data/25LC040.bin"
head -c 32768 /dev/urandom >"$root/data/25LC256.bin"
head -c 131072 /dev/urandom >"$root/data/25LC1024.bin"
head -c 128 /dev/urandom >"$root/data/93C46.bin"
head -c 128 /dev/urandom >"$root/data/93C46-other.bin"
head -c 2048 /dev/urandom >"$root/data/93C86.bin"
# alice is in plugdev, as the udev rule's group; bob is not.
printf 'root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/tmp:/bin/sh\nbob:x:1001:1001::/tmp:/bin/sh\n' \
    >"$root/etc/passwd"
printf 'root:x:0:\nplugdev:x:46:alice\nalice:x:1000:\nbob:x:1001:\n' >"$root/etc/group"
pack "$root" "$work/initramfs.cpio"

echo "kernel test: $(cat "$kernel/package") on x86, USB"
# no_timer_check: see run_x86.sh.
boot "$work/console.log" qemu-system-x86_64 -M q35 -accel tcg -m 256 -smp 1 \
    -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 no_timer_check"
echo "kernel test: passed"
