#!/usr/bin/env bash
# Runs kestrin-cli against the kernel's real parallel-port drivers: boots a
# Debian kernel under qemu (software emulation) with an emulated ISA parallel
# port at 0x378 and no chip on it, from an initramfs made here with
# busybox-static, and runs guest-init.sh there.
#
# usage: run_kernel_test.sh KESTRIN-CLI WORKDIR
# The kernel package is downloaded once (apt-get download) and kept, unpacked
# down to what the test needs, in WORKDIR/kernel.
set -euo pipefail

cli=$(realpath "$1")
work=$(mkdir -p "$2" && realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
kernel=$work/kernel

fail() {
    echo "kernel test: $*" >&2
    exit 1
}

# Appends a module and, before it, everything it needs (from modules.dep) to
# the load order, each once.
order=()
add_module() {
    local path=$1 dep
    for known in "${order[@]}"; do
        [[ "$known" == "$path" ]] && return 0
    done
    local line
    line=$(grep -m1 "^$path:" "$deps") || fail "$path is not in modules.dep"
    for dep in ${line#*:}; do
        add_module "$dep"
    done
    order+=("$path")
}

fetch_kernel() {
    [[ -f "$kernel/vmlinuz" ]] && return 0
    local package tmp
    tmp=$work/kernel.tmp
    rm -rf "$tmp"
    mkdir -p "$tmp/out/modules"
    # The mirror keeps only the current kernel: when the package lists are
    # older than the mirror's, refresh them once and ask again.
    local attempt
    for attempt in cached refreshed; do
        if [[ $attempt == refreshed ]]; then
            apt-get update -q >/dev/null || fail "apt-get update failed; check the package mirror"
        fi
        package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
        [[ -n "$package" ]] || continue
        echo "kernel test: downloading $package (once)"
        (cd "$tmp" && apt-get download -q "$package" >/dev/null) && break
        package=
    done
    [[ -n "$package" ]] || fail "could not download the Debian kernel package; check the package mirror"
    dpkg-deb -x "$tmp"/*.deb "$tmp/root"
    local version
    version=$(ls "$tmp/root/lib/modules")
    # The package leaves modules.dep to the installer: make it here.
    busybox depmod -b "$tmp/root" "$version"
    deps=$tmp/root/lib/modules/$version/modules.dep
    local mod
    for mod in parport_pc ppdev lp; do
        add_module "$(grep -m1 -o "^[^:]*/$mod\.ko[^:]*" "$deps")"
    done
    local path file
    for path in "${order[@]}"; do
        file=$(basename "$path")
        case "$file" in
        *.ko.xz) xz -dc "$tmp/root/lib/modules/$version/$path" >"$tmp/out/modules/${file%.xz}" ;;
        *.ko.zst) zstd -qdc "$tmp/root/lib/modules/$version/$path" >"$tmp/out/modules/${file%.zst}" ;;
        *) cp "$tmp/root/lib/modules/$version/$path" "$tmp/out/modules/$file" ;;
        esac
        file=${file%.xz}
        echo "${file%.zst}" >>"$tmp/out/modules/order"
    done
    cp "$tmp/root/boot/vmlinuz-$version" "$tmp/out/vmlinuz"
    echo "$package" >"$tmp/out/package"
    rm -rf "$kernel"
    mv "$tmp/out" "$kernel"
    rm -rf "$tmp"
}

# Copies a program and the shared libraries ldd lists to the same paths in the image.
copy_program() {
    local root=$1 program=$2 lib
    cp --parents -L "$program" "$root"
    for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
        cp --parents -L "$lib" "$root"
    done
}

fetch_kernel

root=$work/initramfs
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,modules,usr/bin}
cp /bin/busybox "$root/bin/busybox"
copy_program "$root" "$(command -v setpriv)"
cp "$cli" "$root/usr/bin/kestrin-cli"
copy_program "$root" "$root/usr/bin/kestrin-cli"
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
