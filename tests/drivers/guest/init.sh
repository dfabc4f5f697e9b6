#!/bin/busybox sh
# The guest's init: mounts what the library reads, loads the USB drivers, makes the USB
# CDC-ACM device on the loopback bus, then runs the lines the runner sends on the console,
# one at a time, each answered with "@@RC status".
/bin/busybox --install -s /bin
export PATH=/bin LD_LIBRARY_PATH=/lib HOME=/
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /tmp
mount -t devpts devpts /dev/pts
exec </dev/console >/dev/console 2>&1
# Without modprobe, in the order the image lists them (usb_f_acm, which the gadget's "acm"
# function asks for, among them); the runner fails the stage on any "@@FAILED".
# dummy_hcd makes two UDCs: the CDC-ACM gadget takes the first, the emulated USB-serial
# chips take turns on the second.
for m in $(cat /lib/modules/order); do
    args=""
    [ "$m" = dummy_hcd ] && args="num=2"
    insmod "/lib/modules/$m.ko" $args || echo "@@FAILED insmod $m"
done
mount -t configfs none /sys/kernel/config
mount -t debugfs none /sys/kernel/debug
# The CDC-ACM device: one ACM function on dummy_hcd's loopback bus, run by cdc_acm as
# ttyACM0; its far end is the gadget's ttyGS0 in this guest.
G=/sys/kernel/config/usb_gadget/g1
mkdir $G $G/strings/0x409 $G/configs/c.1 $G/functions/acm.usb0
echo 0x1209 > $G/idVendor
echo 0x0001 > $G/idProduct
echo QEV-ACM-0001 > $G/strings/0x409/serialnumber
echo QEV > $G/strings/0x409/manufacturer
echo "QEV loopback ACM" > $G/strings/0x409/product
ln -s $G/functions/acm.usb0 $G/configs/c.1/
echo dummy_udc.0 > $G/UDC || echo "@@FAILED gadget bind"
# The USB-serial chips: a gadget each with one FunctionFS function, run by qev-chip, which
# writes the chip's line to /tmp/CHIP.state and holds its far end's pty at /tmp/CHIP.far.
# Bound to the second UDC in turn by the runner ("echo dummy_udc.1 > .../UDC").
chip() {
    C=/sys/kernel/config/usb_gadget/$1
    mkdir $C $C/strings/0x409 $C/configs/c.1 $C/functions/ffs.$1 /dev/ffs-$1
    echo "$2" > $C/idVendor
    echo "$3" > $C/idProduct
    echo "$4" > $C/bcdDevice
    [ -n "$7" ] && echo "$7" > $C/bDeviceClass
    echo "$5" > $C/strings/0x409/serialnumber
    echo "$6" > $C/strings/0x409/product
    echo QEV > $C/strings/0x409/manufacturer
    ln -s $C/functions/ffs.$1 $C/configs/c.1/
    mount -t functionfs $1 /dev/ffs-$1
    (qev-chip $1 /dev/ffs-$1 /tmp/$1.state /tmp/$1.far > /tmp/$1.out 2>&1 &)
}
chip cp2102 0x10c4 0xea60 0x0100 QEV-CP-0001 "QEV CP2102"
chip ch340 0x1a86 0x7523 0x0264 QEV-CH-0001 "QEV CH340"
chip pl2303ta 0x067b 0x2303 0x0300 QEV-PL-0001 "QEV PL2303TA"
chip pl2303g 0x067b 0x23d3 0x0100 QEV-PG-0001 "QEV PL2303G"
# Device class 2: pl2303 takes it for an H, its legacy type.
chip pl2303h 0x067b 0x2303 0x0300 QEV-PH-0001 "QEV PL2303H" 0x02
n=0
while { [ ! -e /dev/ttyUSB0 ] || [ ! -e /dev/ttyACM0 ]; } && [ "$n" -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
# Every control request on the ACM device's bus, for the runner to read back.
bus=$(cat /sys/class/tty/ttyACM0/device/../busnum 2>/dev/null)
# Started from a subshell: no job of this shell, which a "wait" would wait for.
[ -n "$bus" ] && (cat /sys/kernel/debug/usb/usbmon/${bus}u > /tmp/usbmon.log &)
# The runner's lines are read by a shell of their own: a process that ends while that shell
# reads a line interrupts the read with SIGCHLD, and busybox's read then loses what it had
# taken of the line. Processes left running by a line (the gadget's far end, the library's
# closer) end as children of this init instead; a line's own background job is waited for
# within the line or started in a subshell.
serve() {
    stty -echo
    echo "@@READY"
    while IFS= read -r line; do
        eval "$line"
        # On a line of its own even after output that ends without a line break.
        printf '\n@@RC %d\n' "$?"
    done
}
serve </dev/console >/dev/console 2>&1 &
while true; do wait; sleep 1; done
