#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs kestrin-cli against the kernel's real parallel-port and i2c drivers:
# boots a Debian amd64 kernel under qemu (software emulation) on the q35
# machine, which has an ISA parallel port at 0x378 with no chip on it and an
# SMBus with eight 256-byte EEPROMs, from an initramfs made here with
# busybox-static, and runs init-x86.sh there.
#
# usage: run_x86.sh KESTRIN-CLI WORKDIR
# The kernel comes from the cache scripts/setup.sh test fills (see
# scripts/cache-dir.sh), so the test itself needs no network; the initramfs
# is made in WORKDIR.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/boot.sh"

cli=$(realpath "$1")
work=$(mkdir -p "$2" && realpath "$2")
kernel=$(kernel_folder kernel parport_pc ppdev i2c-i801 i2c-dev)

root=$work/initramfs
new_root "$root" "$kernel" "$here/init-x86.sh"
cp /bin/busybox "$root/bin/busybox"
setpriv=$(command -v setpriv)
cp --parents -L "$setpriv" "$root"
copy_libraries "$root" "$setpriv"
# Stripped: less to pack, and for the guest to unpack.
strip -o "$root/usr/bin/kestrin-cli" "$cli"
copy_libraries "$root" "$cli"
head -c 1024 /dev/urandom >"$root/data/24C08.bin"
head -c 1024 /dev/urandom >"$root/data/24C08-other.bin"
head -c 2048 /dev/urandom >"$root/data/24C16.bin"
printf 'root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/tmp:/bin/sh\nbob:x:1001:1001::/tmp:/bin/sh\ncarol:x:1002:1002::/tmp:/bin/sh\n' \
    >"$root/etc/passwd"
printf 'root:x:0:\nlp:x:7:alice\ni2c:x:110:carol\nalice:x:1000:\nbob:x:1001:\ncarol:x:1002:\n' \
    >"$root/etc/group"
pack "$root" "$work/initramfs.cpio"

echo "kernel test: $(cat "$kernel/package") on x86"
# On a busy host the emulated timer falls behind and the kernel's boot-time
# check of it panics ("IO-APIC + timer doesn't work!"); no_timer_check skips
# that check, as kernels in virtual machines commonly do.
boot "$work/console.log" qemu-system-x86_64 -M q35 -accel tcg -m 256 -smp 1 -parallel null \
    -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 no_timer_check"
echo "kernel test: passed"
