#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The x86 guest's init (qemu's q35 machine). First the parallel-port drivers
# for the emulated port at 0x378 and kestrin-cli in every way a user can meet
# it. There is no chip on the port, and it reads its data lines as all ones,
# so every read must end with the core's "no EEPROM answered" message, exit 1
# and write no file. Then the i2c-dev bus on the machine's SMBus, which holds
# eight 256-byte EEPROMs at 0x50-0x57, zero-filled at every boot: a 24C08 and
# a 24C16 to kestrin-cli, and the host's random /data/24C08.bin and
# /data/24C16.bin to write there.
. /guest-lib.sh

for module in $(cat /modules/order); do
    case "$module" in
    lp.ko) ;;
    # The USB guest's (init-usb.sh).
    usb-common.ko | usbcore.ko | udc-core.ko | dummy_hcd.ko | gadgetfs.ko | i2c-tiny-usb.ko) ;;
    parport_pc.ko) load "$module" "io=0x378 irq=none" ;;
    # qemu gets the last byte of every I2C block read wrong: without the
    # feature the driver falls back to reading a byte at a time.
    i2c-i801.ko) load "$module" disable_features=0x08 ;;
    *) load "$module" ;;
    esac
done
# What Debian's udev rules do for parallel ports.
chgrp lp /dev/parport0 && chmod 0660 /dev/parport0

as_lp_user() { /usr/bin/setpriv --reuid=1000 --regid=1000 --groups=7 "$@"; }
as_other_user() { /usr/bin/setpriv --reuid=1001 --regid=1001 --clear-groups "$@"; }

no_chip="no EEPROM answered"
# The acknowledge after 0xA0 is read with the data lines switched to input,
# where the port reads 1. Had they stayed outputs, the latch's last bit (0)
# would read back as an acknowledge.
switched="device address 0xA0"
check root-ppdev "$no_chip" /tmp/1.bin kestrin-cli --port=/dev/parport0 read /tmp/1.bin
also_said "$switched"
check root-default-port "$no_chip" /tmp/2.hex kestrin-cli read /tmp/2.hex
check root-direct "$no_chip" /tmp/3.bin kestrin-cli --port=direct read /tmp/3.bin
also_said "$switched"
check lp-user "$no_chip" /tmp/4.bin as_lp_user kestrin-cli read /tmp/4.bin
# Write and Verify stop at the silent chip too, and leave the file alone.
dd if=/dev/urandom of=/tmp/image.bin bs=1024 count=1 2>/dev/null
cp /tmp/image.bin /tmp/image.orig
check lp-user-write "$no_chip" /tmp/none as_lp_user kestrin-cli write /tmp/image.bin
unanswered lp-user-verify "$no_chip" /tmp/none as_lp_user kestrin-cli verify /tmp/image.bin
cmp -s /tmp/image.bin /tmp/image.orig || failed "the image file changed"
check other-user "group lp" /tmp/5.bin as_other_user kestrin-cli read /tmp/5.bin
check other-user-direct "CAP_SYS_RAWIO" /tmp/6.bin \
    as_other_user kestrin-cli --port=direct read /tmp/6.bin

# Installed setuid root: direct I/O works for anyone, and the program has
# dropped to the user's rights before it opens anything (the device refuses
# a user outside group lp).
cp /usr/bin/kestrin-cli /usr/bin/kestrin-cli-setuid
chmod 4755 /usr/bin/kestrin-cli-setuid
check setuid-direct "$no_chip" /tmp/7.bin as_other_user kestrin-cli-setuid --port=direct read /tmp/7.bin
check setuid-drops-rights "group lp" /tmp/8.bin as_other_user kestrin-cli-setuid read /tmp/8.bin

# The printer driver holds the port: ppdev will not give it out exclusively.
load lp.ko
check port-busy "is busy" /tmp/9.bin kestrin-cli read /tmp/9.bin
rmmod lp
check port-free-again "$no_chip" /tmp/10.bin kestrin-cli read /tmp/10.bin
# detect finds nothing there either, and says so.
unanswered parport-detect "no EEPROM answered at 0x50-0x57" /tmp/none \
    kestrin-cli --port=/dev/parport0 detect

# The SMBus. kestrin-cli writes there only when told that it may.
bus=/dev/i2c-0
system_bus="--port=$bus --allow-system-bus"
as_i2c_user() { /usr/bin/setpriv --reuid=1002 --regid=1002 --groups=110 "$@"; }

# on_bus NAME FILE: the EEPROMs from 0x50 on hold FILE, as busybox's i2cdump
# reads them a byte at a time, 256 bytes for each address.
on_bus() {
    od -An -v -tx1 "$2" | tr -s ' ' '\n' | grep . >/tmp/expected.hex
    : >/tmp/bus.hex
    address=$((0x50))
    while [ $(((address - 0x50) * 256)) -lt "$(wc -c <"$2")" ]; do
        i2cdump -y 0 "$(printf 0x%x "$address")" b | awk 'NR > 1 { for (i = 2; i <= 17; i++) print $i }' >>/tmp/bus.hex
        address=$((address + 1))
    done
    same "$1" /tmp/expected.hex /tmp/bus.hex
}

head -c 1024 /dev/zero >/tmp/zeros.bin
check system-bus-refused "--allow-system-bus" /tmp/none \
    kestrin-cli --port=$bus --chip=24C08 write /data/24C08.bin
on_bus system-bus-unchanged /tmp/zeros.bin
check i2c-other-user "usermod -aG i2c" /tmp/i2c-1.bin \
    as_other_user kestrin-cli $system_bus --chip=24C08 read /tmp/i2c-1.bin
check i2c-no-bus "modprobe i2c-dev" /tmp/i2c-2.bin \
    kestrin-cli --port=/dev/i2c-9 --allow-system-bus --chip=24C08 read /tmp/i2c-2.bin
# What Debian's udev rules do for i2c-dev: the group i2c may use the buses.
chgrp i2c $bus && chmod 0660 $bus
exits i2c-group-user-read 0 as_i2c_user kestrin-cli $system_bus --chip=24C08 read /tmp/i2c-3.bin
same i2c-group-user-read-back /tmp/zeros.bin /tmp/i2c-3.bin

# Byte writes, where the adapter's default is I2C-block writes (its reads are
# byte reads either way).
transfer_trip /data/24C08-other.bin smbus-byte $system_bus --chip=24C08
on_bus smbus-byte-on-bus /data/24C08-other.bin
# The 24C16 overwrites the 24C08's blocks, so each is checked on the bus
# before the next.
round_trip 24C08 /data/24C08.bin $system_bus --chip=24C08
on_bus 24C08-on-bus /data/24C08.bin
round_trip 24C16 /data/24C16.bin $system_bus --chip=24C16
# detect needs no leave on the system bus: it writes nothing. i2c-i801 offers
# SMBus transfers only, so its reads are receive byte alone, which qemu's
# EEPROMs answer from their own address counters, each wrapping at 256: eight
# 256-byte chips.
exits detect 1 kestrin-cli --port=$bus detect
for address in 50 51 52 53 54 55 56 57; do
    said detect-0x$address "I2C 0x$address: the contents repeat every 256 bytes: a 24C02"
done
on_bus 24C16-on-bus /data/24C16.bin

finish
