#!/bin/bash
# Runs a command in a private mount namespace whose /dev holds no serial device.
#
# Wine turns every /dev/ttyS*, ttyUSB* and ttyACM* it finds into a COM port, and on this kind
# of machine ttyS0 is the console: no wine process may ever see one. The namespace gets a
# tmpfs /dev with the few nodes wine and the tests need, bound back from the real /dev, and
# the command runs only when no serial node is visible there.
#
# usage: isolate.sh COMMAND [ARG...]   (as root; exits 77 when a namespace is impossible)
set -euo pipefail

if [[ "${1:-}" != "--inside" ]]; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "isolate.sh: not root, so no private mount namespace can be made" >&2
        exit 77
    fi
    exec unshare -m --propagation private "$0" --inside "$@"
fi
shift

old=$(mktemp -d /tmp/qev-olddev.XXXXXX)
mount --rbind /dev "$old"
mount -t tmpfs -o mode=0755,nosuid,noexec,size=1m qev-dev /dev
for node in null zero full random urandom tty; do
    touch "/dev/$node"
    mount --bind "$old/$node" "/dev/$node"
done
for dir in pts shm; do
    mkdir "/dev/$dir"
    mount --bind "$old/$dir" "/dev/$dir"
done
# A ptmx node serves the devpts mounted at "pts" beside it, so it has to live in this /dev.
mknod -m 0666 /dev/ptmx c 5 2
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
umount -R "$old"
rmdir "$old"

shopt -s nullglob
serial=(/dev/ttyS* /dev/ttyUSB* /dev/ttyACM*)
if (( ${#serial[@]} > 0 )); then
    echo "isolate.sh: refusing to run, serial nodes are visible: ${serial[*]}" >&2
    exit 1
fi

exec "$@"
