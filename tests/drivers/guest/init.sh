#!/bin/busybox sh
# The guest's init: mounts what the library reads, loads the USB drivers, then runs the
# lines the runner sends on the console, one at a time, each answered with "@@RC status".
/bin/busybox --install -s /bin
export PATH=/bin LD_LIBRARY_PATH=/lib HOME=/
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /tmp
mount -t devpts devpts /dev/pts
exec </dev/console >/dev/console 2>&1
for m in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do
    insmod "/lib/modules/$m.ko" || echo "@@FAILED insmod $m"
done
n=0
while [ ! -e /dev/ttyUSB0 ] && [ "$n" -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
stty -echo
echo "@@READY"
while IFS= read -r line; do
    eval "$line"
    # On a line of its own even after output that ends without a line break.
    printf '\n@@RC %d\n' "$?"
done
