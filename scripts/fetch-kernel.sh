#!/usr/bin/env bash
# Downloads Debian's current amd64 kernel package once and keeps, in FOLDER,
# what the kernel test boots: vmlinuz, the parallel-port modules (uncompressed,
# their load order in modules/order) and the package's name. Does nothing when
# FOLDER already holds them, so the kernel test then runs offline.
#   fetch-kernel.sh FOLDER
set -euo pipefail
kernel=$1
[[ -f "$kernel/vmlinuz" ]] && exit 0

fail() {
    echo "fetch-kernel.sh: $*" >&2
    exit 1
}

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
    package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
    [[ -n "$package" ]] || continue
    echo "Downloading $package for the kernel test (once, into $kernel)"
    (cd "$tmp" && apt-get download -q "$package" >/dev/null) && break
    package=
done
[[ -n "$package" ]] || fail "could not download the Debian kernel package; check the package mirror"
dpkg-deb -x "$tmp"/*.deb "$tmp/root"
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
for mod in parport_pc ppdev lp; do
    add_module "$(grep -m1 -o "^[^:]*/$mod\.ko[^:]*" "$deps")"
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
echo "$package" >"$tmp/out/package"
# Complete or not there at all: the copy gets its name only once it is whole.
mkdir -p "$(dirname "$kernel")"
rm -rf "$kernel" "$kernel.partial"
cp -r "$tmp/out" "$kernel.partial"
mv "$kernel.partial" "$kernel"
