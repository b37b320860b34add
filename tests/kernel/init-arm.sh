#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The ARM guest's init (qemu's vexpress-a9 board): kestrin-cli through
# i2c-dev on the board's plain-I2C adapter, which holds a 24C32 at 0x50 and
# a 24C256 at 0x54. Each chip starts with the host's /data/CHIP.before and is
# left holding /data/CHIP.bin, which the host compares with the chip's file
# after the guest ends.
. /guest-lib.sh

for module in $(cat /modules/order); do
    load "$module"
done

# The EEPROMs are on the adapter at 0x10016000; the board's other one is empty.
bus=
for adapter in /sys/bus/i2c/devices/i2c-*; do
    case $(readlink "$adapter") in
    */10016000.i2c/*) bus=${adapter##*/} ;;
    esac
done
[ -n "$bus" ] || failed "no i2c adapter at 0x10016000"
port=--port=/dev/$bus

# detect's reads are read messages alone over this adapter, which qemu's
# EEPROMs answer from their address counters; the first reads show that it
# left both chips as they started.
exits detect 1 kestrin-cli $port detect
said detect-24C32 "I2C 0x50: the contents repeat every 4 KiB: a 24C32"
said detect-24C256 "I2C 0x54: the contents repeat every 32 KiB: a 24C256"
exits 24C32-first-read 0 kestrin-cli $port --chip=24C32 read /tmp/24C32-first.bin
same 24C32-as-it-started /data/24C32.before /tmp/24C32-first.bin
exits 24C256-first-read 0 kestrin-cli $port --chip=24C256 --address=4 read /tmp/24C256-first.bin
same 24C256-as-it-started /data/24C256.before /tmp/24C256-first.bin

# The kernel's own EEPROM driver takes the 24C32's address, and gives it back.
echo 24c32 0x50 >"/sys/bus/i2c/devices/$bus/new_device"
[ -e "/sys/bus/i2c/devices/${bus#i2c-}-0050/driver" ] || failed "at24 did not take 0x50"
check driver-held "unbind" /tmp/held.bin kestrin-cli $port --chip=24C32 read /tmp/held.bin
unanswered detect-driver-held "unbind" /tmp/none kestrin-cli $port detect
echo 0x50 >"/sys/bus/i2c/devices/$bus/delete_device"

# When no chip answers (none sits at 0x57), the advice names the bus by the
# device's own number, not by the number in its name.
mknod /dev/i2c-99 c 89 "${bus#i2c-}"
check bus-number-from-device "i2cdetect -y ${bus#i2c-}\"" /tmp/elsewhere.bin \
    kestrin-cli --port=/dev/i2c-99 --chip=24C32 --address=7 read /tmp/elsewhere.bin

# The kernel carries SMBus transfers over the plain-I2C adapter too.
for transfer in smbus-block smbus-byte; do
    transfer_trip "/data/24C32-$transfer.bin" "$transfer" $port --chip=24C32
done
round_trip 24C32 /data/24C32.bin $port --chip=24C32
round_trip 24C256 /data/24C256.bin $port --chip=24C256 --address=4

# With standard output or error closed, the bus's descriptor would take that
# number, and what kestrin-cli prints there would be written into the chip.
# closed NAME TEXT STREAM-FILE: the last command exited 1 and said TEXT (any,
# when empty) in STREAM-FILE, the stream left open.
closed() {
    if [ "$status" -eq 1 ] && { [ -z "$2" ] || grep -qF -- "$2" "$3"; }; then
        echo "KESTRIN-CHECK ok $1"
    else
        failed "$1: exit status $status, and said:"
        cat "$3"
    fi
}
chip="kestrin-cli $port --chip=24C256 --address=4"
$chip dump >&- 2>/tmp/stderr
status=$?
closed dump-without-output "cannot write to standard output: Bad file descriptor" /tmp/stderr
$chip verify /tmp/24C256-changed.bin 2>&- >/tmp/stdout
status=$?
closed failing-verify-without-error "" /tmp/stdout
exits 24C256-unchanged-by-closed-streams 0 $chip verify /data/24C256.bin

finish
