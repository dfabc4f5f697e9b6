"""The guest's kernel, its USB modules and the initramfs with the shipped library in it.

The kernel is Debian's, fetched once with apt-get and kept under the build directory."""

import os
import re
import shutil
import subprocess
import tempfile

# Loaded in this order by the guest's init (the image lists them in lib/modules/order);
# everything else the stage needs is built in.
MODULES = ["usb-common", "usbcore", "xhci-hcd", "xhci-pci", "usbserial", "ftdi_sio", "cp210x", "ch341", "pl2303",
           "udc-core", "configfs", "libcomposite", "dummy_hcd", "u_serial", "usb_f_acm", "usb_f_fs", "cdc-acm", "usbmon"]


class PrepareError(Exception):
    pass


def _run(args, cwd=None):
    done = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise PrepareError("%s failed: %s" % (" ".join(args), done.stderr.strip() or done.stdout.strip()))
    return done.stdout


def kernel_package(meta):
    """The versioned image package that `meta` (linux-image-amd64) stands for. A machine whose
    package lists were never fetched (every package of the stage already there) fetches them first."""
    for attempt in range(2):
        done = subprocess.run(["apt-cache", "depends", meta], capture_output=True, text=True)
        found = re.search(r"Depends: (linux-image-[0-9][^\s]*)", done.stdout)
        if found:
            return found.group(1)
        if attempt == 0 and os.geteuid() == 0:
            _run(["apt-get", "update", "-q"])
    raise PrepareError("apt-cache names no kernel image behind %s (apt-get update as root?)" % meta)


def prepare_kernel(cache, meta="linux-image-amd64"):
    """The kernel image of `meta` and its module folder under `cache`, fetched when missing.
    Compressed modules (6.12's are .ko.xz) are kept uncompressed: busybox's insmod takes .ko."""
    kernel = os.path.join(cache, "vmlinuz")
    modules = os.path.join(cache, "modules")
    if os.path.exists(kernel) and all(os.path.exists(os.path.join(modules, m + ".ko")) for m in MODULES):
        return kernel, modules
    os.makedirs(cache, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache) as work:
        _run(["apt-get", "download", kernel_package(meta)], cwd=work)
        deb = next(f for f in os.listdir(work) if f.endswith(".deb"))
        tree = os.path.join(work, "tree")
        _run(["dpkg-deb", "-x", deb, tree], cwd=work)
        os.makedirs(modules, exist_ok=True)
        for root, _, files in os.walk(tree):
            for f in files:
                if f.startswith("vmlinuz-"):
                    shutil.copy(os.path.join(root, f), kernel + ".part")
                elif f.endswith(".ko") and f[:-3] in MODULES:
                    shutil.copy(os.path.join(root, f), os.path.join(modules, f))
                elif f.endswith(".ko.xz") and f[:-6] in MODULES:
                    with open(os.path.join(modules, f[:-3]), "wb") as out:
                        subprocess.run(["xz", "-dc", os.path.join(root, f)], stdout=out, check=True)
        if not os.path.exists(kernel + ".part"):
            raise PrepareError("the kernel package holds no boot/vmlinuz-*")
        os.rename(kernel + ".part", kernel)
    missing = [m for m in MODULES if not os.path.exists(os.path.join(modules, m + ".ko"))]
    if missing:
        raise PrepareError("the kernel package lacks the modules " + ", ".join(missing))
    return kernel, modules


def _shared_libraries(program):
    """The files behind the libraries ldd names for `program`, the loader among them; none for
    a static program."""
    done = subprocess.run(["ldd", program], capture_output=True, text=True)
    if done.returncode != 0 and "not a dynamic executable" in done.stdout + done.stderr:
        return []
    libs = []
    for line in _run(["ldd", program]).splitlines():
        found = re.search(r"(/\S+)", line.split("=>")[-1])
        if found and os.path.exists(found.group(1)):
            libs.append(found.group(1))
    return libs


def build_initramfs(out, init, modules, programs):
    """An uncompressed newc archive: busybox, the init, the modules, `programs` in /bin and the
    libraries they load in /lib (the loader also where their interpreter path says)."""
    with tempfile.TemporaryDirectory(dir=os.path.dirname(out)) as root:
        os.chmod(root, 0o755)  # the guest's / itself: the test user must get through it
        for d in ("bin", "lib/modules", "lib64", "proc", "sys", "dev", "tmp"):
            os.makedirs(os.path.join(root, d), exist_ok=True)
        shutil.copy("/bin/busybox", os.path.join(root, "bin/busybox"))
        shutil.copy(init, os.path.join(root, "init"))
        os.chmod(os.path.join(root, "init"), 0o755)
        for m in MODULES:
            shutil.copy(os.path.join(modules, m + ".ko"), os.path.join(root, "lib/modules"))
        with open(os.path.join(root, "lib/modules/order"), "w") as order:
            order.write("\n".join(MODULES) + "\n")
        for program in programs:
            shutil.copy(program, os.path.join(root, "bin"))
            for lib in _shared_libraries(program):
                shutil.copy(lib, os.path.join(root, "lib", os.path.basename(lib)))
                if "ld-linux" in lib:
                    shutil.copy(lib, os.path.join(root, "lib64", os.path.basename(lib)))
        names = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
        with open(out, "wb") as archive:
            subprocess.run(["cpio", "--quiet", "-o", "-H", "newc", "-R", "0:0"], cwd=root, input=names,
                           stdout=archive, check=True)
    return out
