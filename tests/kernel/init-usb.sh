#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The USB guest's init (qemu's q35 machine, no USB hardware of its own).
# dummy_hcd joins the kernel's USB host side to its device side at full
# speed, and gadgetfs lets a program here be the device: first an emulated
# CH341A with the simulator's chip (ch341a-gadget), which kestrin-cli drives
# through libusb and usbfs as it drives a real board: every command on a
# 24C08, writes and reads of a 24C256 and a 24CM01, the SPI side's 25LC040,
# 25LC256 and 25LC1024 with a protected and a locked one, the Microwire
# side's 93C46 in both organisations and 93C86, a socket without a chip,
# a user without access, a board another program has, one that hangs, and one
# unplugged in the middle of a write. Then
# an emulated i2c-tiny-usb adapter (i2c-tiny-usb-gadget), which the kernel's
# own driver makes an i2c-dev bus of, and kestrin-cli writes a 24C08 there.
# gadgetfs presents one device at a time: each emulator is stopped, and gone
# from the host's side, before the next starts.
. /guest-lib.sh

load usb-common.ko
load usbcore.ko
load udc-core.ko
# Full speed: the CH341A's 32-byte bulk packets are not allowed at high speed.
load dummy_hcd.ko is_high_speed=0
load gadgetfs.ko
load i2c-dev.ko
load i2c-tiny-usb.ko
mkdir -p /dev/gadget
mount -t gadgetfs gadgetfs /dev/gadget || failed "mounting gadgetfs"

# elapsed NAME: how long the guest has run, for the test's log.
elapsed() {
    echo "KESTRIN-TIME $1: $(cut -d ' ' -f 1 /proc/uptime) s since boot"
}

# usb_device VENDOR: the sysfs folder of the attached USB device VENDOR once
# the host has configured it, or nothing after 20 s.
usb_device() {
    tries=0
    while [ $tries -lt 200 ]; do
        for device in /sys/bus/usb/devices/*; do
            if [ "$(cat "$device/idVendor" 2>/dev/null)" = "$1" ] &&
                [ "$(cat "$device/bConfigurationValue" 2>/dev/null)" = 1 ]; then
                echo "$device"
                return
            fi
        done
        sleep 0.1
        tries=$((tries + 1))
    done
}

# gadget NAME VENDOR PROGRAM ARGUMENTS...: starts the emulator PROGRAM, its
# messages in /tmp/NAME.log, and waits until the host has configured it;
# $device is its sysfs folder, $gadget its process.
gadget() {
    log=/tmp/$1.log vendor=$2
    shift 2
    "$@" 2>"$log" &
    gadget=$!
    device=$(usb_device "$vendor")
    [ -n "$device" ] || {
        failed "$log: the host did not configure the emulated device; its messages:"
        cat "$log"
    }
}

# stop_gadget: stops the emulator, prints what it said, and waits until the
# host has seen the device go. The CH341A's must have found no fault in the
# command stream but, after a detect, $clocked_past: the bits that trying SPI
# and Microwire on the pins they share clock past the chip in the socket,
# which it ignores while deselected.
stop_gadget() {
    kill "$gadget" 2>/dev/null
    wait "$gadget" || failed "$log: the emulator ended with status $?"
    sed 's/^/KESTRIN-GADGET /' "$log"
    grep -qE ": [0-9]+ (command packets|I2C messages)," "$log" || failed "$log: no summary"
    ! grep "fault in the command stream:" "$log" |
        grep -vqxF "ch341a-gadget: fault in the command stream: $clocked_past" ||
        failed "$log: faults in the command stream"
    clocked_past=
    ! grep -q "control request was lost" "$log" || failed "$log: control requests were lost"
    tries=0
    while [ -e "$device" ] && [ $tries -lt 100 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    [ ! -e "$device" ] || failed "$device is still attached after its emulator ended"
}

# busy_polls NAME PATTERN: the stopped emulator's summary says by PATTERN
# that polls of kestrin-cli's own met the chip in its write cycle, so it
# waited for its write cycles by polling.
busy_polls() {
    if grep -qE "$2" "$log"; then
        echo "KESTRIN-CHECK ok $1"
    else
        failed "$1: no poll met the chip in its write cycle"
    fi
}

as_plugdev_user() { /usr/bin/setpriv --reuid=1000 --regid=1000 --groups=46 "$@"; }
as_other_user() { /usr/bin/setpriv --reuid=1001 --regid=1001 --clear-groups "$@"; }

elapsed start
# The 24C08: every command, through --port=ch341a and through the path
# "kestrin-cli ports" names. Its write cycles take 10 ms, as older parts'
# may: longer than the adapter waits after a write, so kestrin-cli polls.
gadget ch341a-24C08 1a86 ch341a-gadget --chip=24C08 --write-cycle-ms=10
exits ports 0 kestrin-cli ports
path=$(sed -n 's/^--port=ch341a:\([^ ]*\) .*CH341A USB programmer$/\1/p' /tmp/stdout)
[ "$path" = "${device##*/}" ] && echo "KESTRIN-CHECK ok ports-lists-the-board: $path" ||
    failed "ports-lists-the-board: not ${device##*/}, but: $(cat /tmp/stdout)"
round_trip 24C08 /data/24C08.bin --port=ch341a --chip=24C08
# detect tries every side of the socket; the dump below shows it wrote nothing.
exits 24C08-detect 0 kestrin-cli --port=ch341a detect
said 24C08-detect-names-it "I2C 0x50, 0x51, 0x52 and 0x53: the contents repeat every 1 KiB: a 24C08."
clocked_past="SPI bytes with chip select high"
board="--port=ch341a:$path --chip=24C08"
exits 24C08-dump 0 kestrin-cli $board dump
mv /tmp/stdout /tmp/24C08-dump.txt
hexdump -C /data/24C08.bin >/tmp/24C08-hexdump.txt
same 24C08-dump-is-hexdumps /tmp/24C08-hexdump.txt /tmp/24C08-dump.txt
exits 24C08-write-20k 0 kestrin-cli $board --speed=20k write /data/24C08-other.bin
exits 24C08-read-20k 0 kestrin-cli $board --speed=20k read /tmp/24C08-20k.bin
same 24C08-read-20k-back /data/24C08-other.bin /tmp/24C08-20k.bin
# What the udev rule does: the group plugdev may use the board.
node=/dev/bus/usb/$(printf %03d "$(cat "$device/busnum")")/$(printf %03d "$(cat "$device/devnum")")
chgrp plugdev "$node" && chmod 0660 "$node"
exits plugdev-user-verify 0 as_plugdev_user kestrin-cli $board verify /data/24C08-other.bin
check other-user "70-kestrin-ch341a.rules" /tmp/other.bin \
    as_other_user kestrin-cli $board read /tmp/other.bin
stop_gadget
busy_polls 24C08-write-polls "\(([1-9][0-9]*) of them polls of their own\)"
elapsed 24C08

# The emulated board takes as long as a real one: the larger chips at the
# faster clocks, and written without the read before (no backup, every page).
gadget ch341a-24C256 1a86 ch341a-gadget --chip=24C256
big="--port=ch341a --chip=24C256 --speed=400k"
exits 24C256-write 0 kestrin-cli $big --no-backup --all-pages write /data/24C256.bin
exits 24C256-read 0 kestrin-cli $big read /tmp/24C256.bin
same 24C256-read-back /data/24C256.bin /tmp/24C256.bin
exits 24C256-verify 0 kestrin-cli $big verify /data/24C256.bin
# A read at 100 kHz takes seconds: meanwhile the board is another program's.
kestrin-cli --port=ch341a --chip=24C256 read /tmp/24C256-slow.bin >/dev/null 2>&1 &
reader=$!
# Claimed, the board's interface is bound to usbfs.
tries=0
while [ "$(basename "$(readlink "$device:1.0/driver" 2>/dev/null)")" != usbfs ] &&
    [ $tries -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
check busy "is busy: another program has its interface" /tmp/busy.bin \
    kestrin-cli --port=ch341a --chip=24C256 read /tmp/busy.bin
wait $reader || failed "busy: the first program's read failed"
same busy-first-read-back /data/24C256.bin /tmp/24C256-slow.bin
stop_gadget
elapsed 24C256

gadget ch341a-24CM01 1a86 ch341a-gadget --chip=24CM01
big="--port=ch341a --chip=24CM01 --speed=750k"
exits 24CM01-write 0 kestrin-cli $big --no-backup --all-pages write /data/24CM01.bin
exits 24CM01-read 0 kestrin-cli $big read /tmp/24CM01.bin
same 24CM01-read-back /data/24CM01.bin /tmp/24CM01.bin
stop_gadget
elapsed 24CM01

# The SPI side of the same socket: every command on a 25LC040 (A8 in its
# instruction), the larger chips written without the read before.
gadget ch341a-25LC040 1a86 ch341a-gadget --chip=25LC040
round_trip 25LC040 /data/25LC040.bin --port=ch341a --chip=25LC040
stop_gadget
# Each write and erase verifies the whole chip; the 25LC1024 (three address
# bytes) skips blank, which reads as read does.
gadget ch341a-25LC256 1a86 ch341a-gadget --chip=25LC256
spi="--port=ch341a --chip=25LC256"
exits 25LC256-write 0 kestrin-cli $spi --no-backup --all-pages write /data/25LC256.bin
exits 25LC256-detect 0 kestrin-cli --port=ch341a detect
said 25LC256-detect-names-it "SPI: a 25256 (32 KiB, 2 address bytes, no block protection)"
clocked_past="SPI bytes with chip select high"
exits 25LC256-read 0 kestrin-cli $spi read /tmp/25LC256.bin
same 25LC256-read-back /data/25LC256.bin /tmp/25LC256.bin
exits 25LC256-verify 0 kestrin-cli $spi verify /data/25LC256.bin
exits 25LC256-erase 0 kestrin-cli $spi --no-backup erase
exits 25LC256-blank 0 kestrin-cli $spi blank
stop_gadget
elapsed 25LC256
gadget ch341a-25LC1024 1a86 ch341a-gadget --chip=25LC1024
spi="--port=ch341a --chip=25LC1024"
exits 25LC1024-write 0 kestrin-cli $spi --no-backup --all-pages write /data/25LC1024.bin
exits 25LC1024-read 0 kestrin-cli $spi read /tmp/25LC1024.bin
same 25LC1024-read-back /data/25LC1024.bin /tmp/25LC1024.bin
exits 25LC1024-verify 0 kestrin-cli $spi verify /data/25LC1024.bin
exits 25LC1024-erase 0 kestrin-cli $spi --no-backup erase
stop_gadget
elapsed 25LC1024
# A 25LC256 whose status register protects all of it: refused, then written
# with --clear-protection, its bits set back; locked by WPEN and its WP pin,
# it says so.
gadget ch341a-25LC256-protected 1a86 ch341a-gadget --chip=25LC256 --status=0C
spi="--port=ch341a --chip=25LC256"
check spi-protected "protect 0x0000-0x7FFF" /tmp/none.bin \
    kestrin-cli $spi --no-backup write /data/25LC256.bin
exits spi-clear-protection 0 kestrin-cli $spi --no-backup --clear-protection write /data/25LC256.bin
said spi-clear-protection-sets-it-back "was cleared for the write and set back"
exits spi-protection-back 0 kestrin-cli $spi verify /data/25LC256.bin
said spi-protection-back-says-so "BP1 BP0 = 1 1, protecting 0x0000-0x7FFF"
stop_gadget
gadget ch341a-25LC256-locked 1a86 ch341a-gadget --chip=25LC256 --status=8C --wp-low
check spi-locked "its WP pin (pin 3) is low" /tmp/none.bin \
    kestrin-cli $spi --no-backup --clear-protection write /data/25LC256.bin
stop_gadget
gadget ch341a-spi-empty 1a86 ch341a-gadget --chip=none
check spi-no-chip "no SPI EEPROM answered" /tmp/none.bin \
    kestrin-cli --port=ch341a --chip=25LC256 read /tmp/none.bin
also_said "rows for 25xx chips"
stop_gadget
elapsed SPI-protection

# Microwire through the SPI-to-Microwire adapter: every command on a 93C46
# in both organisations, its write cycles 12 ms, longer than the board's
# 10 ms pause after a word, so kestrin-cli polls; a wrong --org is refused
# with the chip left as it was. Write, read, verify and erase on Microchip's
# 93C86A (8-bit words only, 6 ms each at most), whose 2,048 words take 5 ms each.
gadget ch341a-93C46-x8 1a86 ch341a-gadget --chip=93C46 --org=8 --write-cycle-ms=12
round_trip 93C46-x8 /data/93C46.bin --port=ch341a --chip=93C46 --org=8
exits 93C46-x8-verify-again 0 kestrin-cli --port=ch341a --chip=93C46 --org=8 verify /data/93C46.bin
said 93C46-x8-says-its-words "93C46, 8-bit words"
check 93C46-x8-wrong-org "the chip shows 8-bit words" /tmp/none.bin \
    kestrin-cli --port=ch341a --chip=93C46 --org=16 --no-backup write /data/93C46-other.bin
exits 93C46-x8-kept-by-wrong-org 0 kestrin-cli --port=ch341a --chip=93C46 verify /data/93C46.bin
stop_gadget
busy_polls 93C46-x8-polls "[^0-9][1-9][0-9]* instructions the chip ignored"
gadget ch341a-93C46-x16 1a86 ch341a-gadget --chip=93C46 --org=16 --write-cycle-ms=12
round_trip 93C46-x16 /data/93C46.bin --port=ch341a --chip=93C46
exits 93C46-x16-detect 0 kestrin-cli --port=ch341a detect
said 93C46-x16-detect-names-it "Microwire: a 93C46 with 16-bit words"
clocked_past="Microwire bits with chip select low"
exits 93C46-x16-verify-again 0 kestrin-cli --port=ch341a --chip=93C46 verify /data/93C46.bin
said 93C46-x16-says-its-words "93C46, 16-bit words, high byte first"
exits 93C46-x16-swapped-read 0 kestrin-cli --port=ch341a --chip=93C46 --swap-bytes read /tmp/93C46-swapped.bin
dd if=/data/93C46.bin of=/tmp/93C46-swab.bin conv=swab 2>/dev/null
same 93C46-x16-swapped-read-is-swapped /tmp/93C46-swab.bin /tmp/93C46-swapped.bin
exits 93C46-x16-swapped-verify 0 kestrin-cli --port=ch341a --chip=93C46 --swap-bytes verify /tmp/93C46-swab.bin
check 93C46-x16-wrong-org "the chip shows 16-bit words" /tmp/none.bin \
    kestrin-cli --port=ch341a --chip=93C46 --org=8 --no-backup write /data/93C46-other.bin
exits 93C46-x16-kept-by-wrong-org 0 kestrin-cli --port=ch341a --chip=93C46 verify /data/93C46.bin
stop_gadget
gadget ch341a-93C86A 1a86 ch341a-gadget --chip=93C86A
mw="--port=ch341a --chip=93C86A"
exits 93C86-write 0 kestrin-cli $mw --no-backup --all-pages write /data/93C86.bin
exits 93C86-read 0 kestrin-cli $mw read /tmp/93C86.bin
same 93C86-read-back /data/93C86.bin /tmp/93C86.bin
exits 93C86-verify 0 kestrin-cli $mw verify /data/93C86.bin
exits 93C86-erase 0 kestrin-cli $mw --no-backup erase
exits 93C86-blank 0 kestrin-cli $mw blank
stop_gadget
elapsed Microwire

gadget ch341a-empty 1a86 ch341a-gadget --chip=none
check no-chip "no EEPROM answered" /tmp/none.bin kestrin-cli --port=ch341a --chip=24C08 read /tmp/none.bin
also_said "ZIF socket"
stop_gadget

# A board that stops taking commands once it is opened: the command ends in its time limit.
gadget ch341a-hang 1a86 ch341a-gadget --chip=24C08 --hang-after=1
check hang "did not answer within" /tmp/hang.bin kestrin-cli --port=ch341a --chip=24C08 read /tmp/hang.bin
stop_gadget

# Unplugged in the middle of a write: after the read before it (some 40
# packets) and about half the pages.
gadget ch341a-unplug 1a86 ch341a-gadget --chip=24C08 --exit-after=70
check unplug "partly written" /tmp/none \
    kestrin-cli --port=ch341a --chip=24C08 --no-backup write /data/24C08.bin
also_said "unplugged"
stop_gadget
check unplugged "no USB device 1a86:5512 is attached" /tmp/none.bin \
    kestrin-cli --port=ch341a --chip=24C08 read /tmp/none.bin
elapsed unplug

# The kernel's i2c-tiny-usb driver: its bus is the one named after it, once
# the driver has taken the configured device.
gadget i2c-tiny-usb 0403 i2c-tiny-usb-gadget --chip=24C08
bus= tries=0
while [ -z "$bus" ] && [ $tries -lt 50 ]; do
    for name in /sys/class/i2c-dev/*/name; do
        case "$(cat "$name" 2>/dev/null)" in
        i2c-tiny-usb*) bus=/dev/$(basename "$(dirname "$name")") ;;
        esac
    done
    [ -n "$bus" ] && [ -e "$bus" ] || { bus= && sleep 0.1; }
    tries=$((tries + 1))
done
if [ -n "$bus" ] && [ -e "$bus" ]; then
    echo "KESTRIN-CHECK ok i2c-tiny-usb-bus: $bus"
    exits i2c-tiny-usb-ports 0 kestrin-cli ports
    said i2c-tiny-usb-ports-lists-it "--port=$bus"
    exits i2c-tiny-usb-write 0 kestrin-cli --port=$bus --chip=24C08 --no-backup write /data/24C08.bin
    exits i2c-tiny-usb-read 0 kestrin-cli --port=$bus --chip=24C08 read /tmp/tiny.bin
    same i2c-tiny-usb-read-back /data/24C08.bin /tmp/tiny.bin
    exits i2c-tiny-usb-verify 0 kestrin-cli --port=$bus --chip=24C08 verify /data/24C08.bin
else
    failed "i2c-tiny-usb-bus: the driver made no i2c-dev bus; /sys/class/i2c-dev holds: $(ls /sys/class/i2c-dev)"
fi
stop_gadget
busy_polls i2c-tiny-usb-write-polls "[^0-9][1-9][0-9]* addresses the chip left unanswered"
elapsed i2c-tiny-usb

finish
