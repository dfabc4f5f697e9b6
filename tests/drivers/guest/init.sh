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
for m in $(cat /lib/modules/order); do
    insmod "/lib/modules/$m.ko" || echo "@@FAILED insmod $m"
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
ls /sys/class/udc > $G/UDC || echo "@@FAILED gadget bind"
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
