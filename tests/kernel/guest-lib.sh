# SPDX-License-Identifier: MIT
# What the guests' init scripts share, sourced first: the file systems, and
# checks that print one KESTRIN-CHECK line each and count the failures for
# the closing KESTRIN-DONE line, which the host looks for.
/bin/busybox --install -s /bin
export PATH=/bin:/usr/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 1777 /tmp

failures=0

failed() {
    echo "KESTRIN-CHECK FAIL $*"
    failures=$((failures + 1))
}

# load MODULE [PARAMETERS]
load() {
    insmod "/modules/$1" $2 || failed "loading $1"
}

# run COMMAND...: runs COMMAND with its output in /tmp/stdout and /tmp/stderr;
# $status is its exit status.
run() {
    "$@" >/tmp/stdout 2>/tmp/stderr
    status=$?
}

# check NAME TEXT OUTPUT COMMAND...: COMMAND must exit 1, say TEXT on
# standard error and leave no OUTPUT file.
check() {
    name=$1 text=$2 output=$3
    shift 3
    run "$@"
    if [ "$status" -eq 1 ] && grep -qF -- "$text" /tmp/stderr && [ ! -e "$output" ]; then
        echo "KESTRIN-CHECK ok $name: $(head -n 1 /tmp/stderr)"
    else
        failed "$name: exit status $status, $output $([ -e "$output" ] && echo exists || echo absent), standard error:"
        cat /tmp/stderr
    fi
}

# also_said TEXT: the last check's command said TEXT too.
also_said() {
    grep -qF -- "$1" /tmp/stderr || failed "$name did not say: $1"
}

# exits NAME STATUS COMMAND...: COMMAND must exit with STATUS.
exits() {
    name=$1 expected=$2
    shift 2
    run "$@"
    if [ "$status" -eq "$expected" ]; then
        echo "KESTRIN-CHECK ok $name: $(cat /tmp/stderr /tmp/stdout | head -n 1)"
    else
        failed "$name: exit status $status, not $expected; standard error:"
        cat /tmp/stderr
    fi
}

# same NAME EXPECTED ACTUAL: the two files hold the same bytes.
same() {
    if cmp "$2" "$3" >/tmp/cmp 2>&1; then
        echo "KESTRIN-CHECK ok $1"
    else
        failed "$1: $(cat /tmp/cmp)"
    fi
}

# round_trip CHIP DATA KESTRIN-CLI-OPTIONS...: erases the chip, writes DATA
# (as many bytes as the chip holds), reads it back and verifies it, leaving
# DATA on the chip; DATA with its last byte changed must not verify.
round_trip() {
    chip=$1 data=$2
    shift 2
    set -- kestrin-cli "$@"
    exits "$chip-erase" 0 "$@" erase
    exits "$chip-blank-after-erase" 0 "$@" blank
    exits "$chip-write" 0 "$@" write "$data"
    exits "$chip-blank-after-write" 1 "$@" blank
    exits "$chip-read" 0 "$@" read "/tmp/$chip-read.bin"
    same "$chip-read-back" "$data" "/tmp/$chip-read.bin"
    exits "$chip-verify" 0 "$@" verify "$data"
    # The last byte: a verify that stops a byte short misses it.
    cp "$data" "/tmp/$chip-changed.bin"
    last=$(($(wc -c <"$data") - 1))
    byte=$(od -An -tu1 -j "$last" -N 1 "$data")
    printf "\\$(printf %o $((255 - byte)))" |
        dd of="/tmp/$chip-changed.bin" bs=1 seek="$last" conv=notrunc 2>/dev/null
    exits "$chip-verify-changed" 1 "$@" verify "/tmp/$chip-changed.bin"
}

# transfer_trip DATA TRANSFER KESTRIN-CLI-OPTIONS...: writes DATA in that kind
# of transfer and reads it back both in that kind and in the adapter's
# default, so neither can hide an address the other gets wrong in the same way.
transfer_trip() {
    data=$1 transfer=$2
    shift 2
    exits "$transfer-write" 0 kestrin-cli "$@" --transfer="$transfer" write "$data"
    exits "$transfer-read" 0 kestrin-cli "$@" --transfer="$transfer" read "/tmp/$transfer-read.bin"
    same "$transfer-read-back" "$data" "/tmp/$transfer-read.bin"
    exits "$transfer-default-read" 0 kestrin-cli "$@" read "/tmp/$transfer-default-read.bin"
    same "$transfer-default-read-back" "$data" "/tmp/$transfer-default-read.bin"
}

finish() {
    echo "KESTRIN-DONE failures=$failures"
    poweroff -f
}
