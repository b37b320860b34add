#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# The x86 guest's init (qemu's q35 machine). First the parallel-port drivers
# for the emulated port at 0x378 and kestrin-cli in every way a user can meet
# it. There is no chip on the port, and it reads its data lines as all ones,
# so every read must end with the core's "no EEPROM answered" message, exit 1
# and write no file.
. /guest-lib.sh

for module in $(cat /modules/order); do
    case "$module" in
    lp.ko) ;;
    parport_pc.ko) load "$module" "io=0x378 irq=none" ;;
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
check lp-user-verify "$no_chip" /tmp/none as_lp_user kestrin-cli verify /tmp/image.bin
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

finish
