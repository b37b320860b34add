#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Downloads one of Debian's current kernel packages once and keeps, in FOLDER,
# what the kernel tests boot: vmlinuz, the modules they load (uncompressed,
# their load order in modules/order) and the package's name; for armhf also
# the board's device tree and busybox-static's busybox for the initramfs.
#   fetch-kernel.sh amd64|armhf FOLDER
# Does nothing when FOLDER already holds what this version of the script
# asks for (its file `request`), so the kernel tests then run offline; a
# folder from an older request is replaced.
set -euo pipefail

fail() {
    echo "fetch-kernel.sh: $*" >&2
    exit 1
}

(($# == 2)) || fail "usage: fetch-kernel.sh amd64|armhf FOLDER"
arch=$1 kernel=$2
case "$arch" in
amd64)
    meta=linux-image-amd64
    # The parallel-port and SMBus guest's, then the USB guest's: a USB
    # device emulated through gadgetfs on dummy_hcd, and an I2C adapter driver for one.
    modules=(parport_pc ppdev lp i2c-i801 i2c-dev usbcore udc-core dummy_hcd gadgetfs i2c-tiny-usb)
    dtb=
    busybox=
    ;;
armhf)
    meta=linux-image-armmp:armhf
    modules=(i2c-versatile i2c-dev at24)
    dtb=vexpress-v2p-ca9.dtb
    busybox=busybox-static:armhf
    ;;
*) fail "unknown architecture '$arch' (amd64 or armhf)" ;;
esac
request="$meta; modules ${modules[*]}; device tree ${dtb:-none}; busybox ${busybox:-none}"
[[ -f "$kernel/vmlinuz" && "$(cat "$kernel/request" 2>/dev/null)" == "$request" ]] && exit 0

tmp=$(mktemp -d)
chmod 755 "$tmp" # apt-get download runs as _apt and writes here
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/out/modules"

# The mirror keeps only the current kernel: when the package lists are older
# than the mirror's, refresh them once and ask again.
package=
for attempt in cached refreshed; do
    if [[ $attempt == refreshed ]]; then
        apt-get update -q >/dev/null || fail "apt-get update failed; check the package mirror"
    fi
    package=$(apt-cache depends "$meta" 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }')
    [[ -n "$package" ]] || continue
    echo "Downloading $package${busybox:+ and $busybox} for the kernel tests (once, into $kernel)"
    rm -rf "$tmp/debs" && mkdir "$tmp/debs" && chmod 755 "$tmp/debs"
    (cd "$tmp/debs" && apt-get download -q "$package" ${busybox:+"$busybox"} >/dev/null) && break
    package=
done
[[ -n "$package" ]] ||
    fail "could not download the Debian kernel package for $arch; check the package mirror" \
        "(for armhf, scripts/setup.sh test adds the architecture to dpkg first)"
dpkg-deb -x "$tmp"/debs/linux-image-*.deb "$tmp/root"
version=$(ls "$tmp/root/lib/modules")
# The package leaves modules.dep to the installer: make it here.
busybox depmod -b "$tmp/root" "$version"
deps=$tmp/root/lib/modules/$version/modules.dep

# Appends a module and, before it, everything it needs to the load order, each once.
order=()
add_module() {
    local path=$1 dep known line
    for known in "${order[@]}"; do
        [[ "$known" == "$path" ]] && return 0
    done
    line=$(grep -m1 "^$path:" "$deps") || fail "$path is not in modules.dep"
    for dep in ${line#*:}; do
        add_module "$dep"
    done
    order+=("$path")
}
for mod in "${modules[@]}"; do
    path=$(grep -m1 -o "^[^:]*/$mod\.ko[^:]*" "$deps") || fail "$package has no module $mod"
    add_module "$path"
done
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
if [[ -n "$dtb" ]]; then
    cp "$tmp/root/usr/lib/linux-image-$version/$dtb" "$tmp/out/board.dtb" ||
        fail "$package has no device tree $dtb"
fi
if [[ -n "$busybox" ]]; then
    dpkg-deb -x "$tmp"/debs/busybox-static_*.deb "$tmp/busybox"
    cp "$tmp/busybox/bin/busybox" "$tmp/out/busybox"
fi
echo "$package" >"$tmp/out/package"
echo "$request" >"$tmp/out/request"
# Complete or not there at all: the copy gets its name only once it is whole.
mkdir -p "$(dirname "$kernel")"
rm -rf "$kernel" "$kernel.partial"
cp -r "$tmp/out" "$kernel.partial"
mv "$kernel.partial" "$kernel"
