# SPDX-License-Identifier: MIT
# What run_x86.sh, run_usb.sh and run_arm.sh share: the initramfs they pack and how they
# boot it and judge the guest's console. Sourced; sets -euo pipefail itself.
set -euo pipefail

fail() {
    echo "kernel test: $*" >&2
    exit 1
}

# kernel_folder NAME MODULE...: the folder NAME (kernel or kernel-armhf) in
# the cache that scripts/setup.sh test fills, once it is sure the kernel and
# the modules the guest loads are there (an older cache may lack some).
kernel_folder() {
    local folder module
    folder=$("$(dirname "${BASH_SOURCE[0]}")/../../scripts/cache-dir.sh")/$1
    shift
    [[ -f "$folder/vmlinuz" && -f "$folder/modules/order" ]] ||
        fail "no kernel in $folder; run scripts/setup.sh test once to download it"
    for module in "$@"; do
        grep -qx "${module//-/[-_]}\.ko" "$folder/modules/order" ||
            fail "the kernel in $folder lacks the module $module; run scripts/setup.sh test to" \
                "download it again"
    done
    echo "$folder"
}

# new_root FOLDER KERNEL-FOLDER INIT: an initramfs tree in FOLDER with the
# kernel's modules, the guests' shared checks and INIT as /init.
new_root() {
    local root=$1 kernel=$2 init=$3 here
    here=$(dirname "${BASH_SOURCE[0]}")
    rm -rf "$root"
    mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,data,modules,usr/bin}
    cp "$kernel"/modules/* "$root/modules/"
    cp "$here/guest-lib.sh" "$root/guest-lib.sh"
    cp "$init" "$root/init"
    chmod 755 "$root/init"
}

# copy_libraries ROOT PROGRAM: the shared libraries ldd lists for PROGRAM, at
# the same paths in the image.
copy_libraries() {
    local root=$1 program=$2 lib
    for lib in $(ldd "$program" | grep -o '/[^ ]*'); do
        cp --parents -L "$lib" "$root"
    done
}

# pack ROOT CPIO
pack() {
    (cd "$1" && find . | cpio -o -H newc -R 0:0 --quiet) >"$2"
}

# boot LOG QEMU-COMMAND...: runs the guest to its end and passes when its
# init reported no failed check; otherwise prints the whole console.
boot() {
    local log=$1
    shift
    echo "kernel test: booting under qemu (log: $log)"
    # The guest powers itself off; the time limit only stops a hung one.
    timeout 240 "$@" -nodefaults -display none -no-reboot -serial stdio </dev/null >"$log" 2>&1 ||
        true
    tr -d '\r' <"$log" | grep -E '^KESTRIN' || true
    grep -q 'KESTRIN-DONE failures=0' "$log" || {
        echo "kernel test: FAILED; the guest's console:" >&2
        tr -d '\r' <"$log" >&2
        exit 1
    }
}
