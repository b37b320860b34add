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
# The backups write and erase keep go to the guest's own folder.
export XDG_STATE_HOME=/tmp/state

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
    refused 1 "$@"
}

# unanswered NAME TEXT OUTPUT COMMAND...: as check, for a verify, compare or
# blank that could make no comparison: it exits 2.
unanswered() {
    refused 2 "$@"
}

# refused STATUS NAME TEXT OUTPUT COMMAND...: check and unanswered.
refused() {
    expected=$1 name=$2 text=$3 output=$4
    shift 4
    run "$@"
    if [ "$status" -eq "$expected" ] && grep -qF -- "$text" /tmp/stderr && [ ! -e "$output" ]; then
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

# said NAME TEXT: the last command said TEXT on standard output.
said() {
    if grep -qF -- "$2" /tmp/stdout; then
        echo "KESTRIN-CHECK ok $1"
    else
        failed "$1: standard output did not say $2, but:"
        cat /tmp/stdout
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
# DATA on the chip; DATA with its last byte changed must not verify. The
# write keeps the erased chip as a backup; erasing an erased chip and writing
# DATA again write no page.
round_trip() {
    chip=$1 data=$2
    shift 2
    set -- kestrin-cli "$@"
    exits "$chip-erase" 0 "$@" erase
    exits "$chip-blank-after-erase" 0 "$@" blank
    exits "$chip-erase-erased" 0 "$@" erase --no-backup
    said "$chip-erase-erased-writes-nothing" "Erased 0 of "
    exits "$chip-write" 0 "$@" write "$data"
    backup=$(sed -n 's/^Backup of the old contents: //p' /tmp/stdout)
    head -c "$(wc -c <"$data")" /dev/zero | tr '\000' '\377' >"/tmp/$chip-erased.bin"
    same "$chip-backup-holds-the-erased-chip" "/tmp/$chip-erased.bin" "$backup"
    exits "$chip-write-again" 0 "$@" write "$data"
    said "$chip-write-again-writes-nothing" "Wrote 0 of "
    exits "$chip-backups" 0 kestrin-cli backups
    said "$chip-backups-lists-it" "${backup##*/}"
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
    exits "$chip-compare" 0 "$@" compare "$data"
    exits "$chip-compare-changed" 1 "$@" compare "/tmp/$chip-changed.bin"
    said "$chip-compare-lists-the-last-byte" "$(printf '0x%04X: chip' "$last")"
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
