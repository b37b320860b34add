#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs kestrin-cli against the kernel's real parallel-port drivers: boots a
# Debian kernel under qemu (software emulation) with an emulated ISA parallel
# port at 0x378 and no chip on it, from an initramfs made here with
# busybox-static, and runs guest-init.sh there.
#
# usage: run_kernel_test.sh KESTRIN-CLI WORKDIR
# The kernel comes from the cache scripts/setup.sh test fills (see
# scripts/cache-dir.sh), so the test itself needs no network; the initramfs
# is made in WORKDIR.
set -euo pipefail

cli=$(realpath "$1")
work=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
kernel=$("$here/../../../scripts/cache-dir.sh")/kernel

fail() {
    echo "kernel test: $*" >&2
    exit 1
}

[[ -f "$kernel/vmlinuz" ]] ||
    fail "no kernel in $kernel; run scripts/setup.sh test once to download it"

# Copies the shared libraries ldd lists for a program to the same paths in the image.
copy_libraries() {
    local root=$1 program=$2 lib
    for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
        cp --parents -L "$lib" "$root"
    done
}

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,modules,usr/bin}
cp /bin/busybox "$root/bin/busybox"
setpriv=$(command -v setpriv)
cp --parents -L "$setpriv" "$root"
copy_libraries "$root" "$setpriv"
# Stripped: less to pack, and for the guest to unpack.
strip -o "$root/usr/bin/kestrin-cli" "$cli"
copy_libraries "$root" "$cli"
cp "$kernel"/modules/* "$root/modules/"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init"
printf 'root:x:0:0::/root:/bin/sh\nalice:x:1000:1000::/tmp:/bin/sh\nbob:x:1001:1001::/tmp:/bin/sh\n' \
    >"$root/etc/passwd"
printf 'root:x:0:\nlp:x:7:alice\nalice:x:1000:\nbob:x:1001:\n' >"$root/etc/group"
(cd "$root" && find . | cpio -o -H newc -R 0:0 --quiet) >"$work/initramfs.cpio"

log=$work/console.log
echo "kernel test: booting $(cat "$kernel/package") under qemu (log: $log)"
timeout 240 qemu-system-x86_64 -accel tcg -m 512 -smp 1 -nodefaults -display none -no-reboot \
    -serial stdio -parallel null \
    -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1" </dev/null >"$log" 2>&1 ||
    true

tr -d '\r' <"$log" | grep -E '^KESTRIN' || true
grep -q 'KESTRIN-DONE failures=0' "$log" || {
    echo "kernel test: FAILED; the guest's console:" >&2
    tr -d '\r' <"$log" >&2
    exit 1
}
echo "kernel test: passed"
