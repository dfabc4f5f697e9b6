/*
 * Fills a synthetic sysfs tree with a given number of serial ports and, around them, ttys that are
 * no ports. BuildMachine splits the count between the kinds. For the USB kinds the tree returns
 * the path of the entry it made, which the Add helpers cut back to the interface directory so that
 * CompleteUsb can put further attribute files there and in the device directory above it.
 */
#include "machines.h"

namespace compare {
namespace {

// Cuts at the last slash, once a level: "a/b/c" with 1 gives "a/b". The path must hold at least
// that many slashes, or erase throws.
std::string Up(std::string rel, int levels) {
    for (int i = 0; i < levels; ++i) rel.erase(rel.rfind('/'));
    return rel;
}

// What a kernel gives every USB device and interface beyond what the test trees hold, and
// what pyserial and libserialport read: pyserial's listing fails without bNumInterfaces.
void CompleteUsb(testsupport::SysfsTree& tree, const std::string& interface, const std::string& product) {
    const std::string device = Up(interface, 1);
    // The kernel pads this number to two places, hence the blank.
    tree.writeFile(device + "/bNumInterfaces", " 1\n", 0444);
    tree.writeFile(device + "/busnum", "1\n", 0444);
    tree.writeFile(device + "/devnum", "5\n", 0444);
    tree.writeFile(device + "/manufacturer", "QEV\n", 0444);
    tree.writeFile(device + "/product", product + "\n", 0444);
    tree.writeFile(interface + "/interface", product + "\n", 0444);
}

// addUsbSerial's entry: <interface>/<name>/tty/<name>; addCdcAcm's: <interface>/tty/<name>.
void AddUsbSerial(testsupport::SysfsTree& tree, const std::string& name, const testsupport::UsbDevice& usb,
                  const testsupport::DevNode& node = {}) {
    CompleteUsb(tree, Up(tree.addUsbSerial(name, usb, 0, node), 3), "USB-serial adapter");
}

void AddCdcAcm(testsupport::SysfsTree& tree, const std::string& name, const testsupport::UsbDevice& usb) {
    CompleteUsb(tree, Up(tree.addCdcAcm(name, usb), 2), "CDC-ACM device");
}

}  // namespace

void BuildMachine(testsupport::SysfsTree& tree, int ports, const testsupport::DevNode& line) {
    constexpr int kVirtualConsoles = 64;
    constexpr int kPlaceholders = 4;
    // Integer division leaves the rest to USB: 16 ports are 1 built-in, 3 CDC-ACM and 12
    // USB-serial. With 1 port both divisions give 0, so the only port is ttyUSB0, the one that
    // gets `line`.
    const int builtIn = ports / 16;
    const int acm = ports * 3 / 16;
    const int usb = ports - builtIn - acm;
    testsupport::DevNode none;
    none.create = false;
    for (int i = 0; i < builtIn; ++i) tree.addBuiltIn("ttyS" + std::to_string(i));
    // Numbered on from the built-in ports, so the names cannot clash.
    for (int i = 0; i < kPlaceholders; ++i) tree.addPlaceholder("ttyS" + std::to_string(builtIn + i));
    for (int i = 0; i < kVirtualConsoles; ++i) tree.addVirtual("tty" + std::to_string(i), none);
    tree.addVirtual("console", none);
    tree.addVirtual("ptmx", none);
    for (int i = 0; i < usb; ++i) {
        // Eight adapters a hub: i = 9 gives "1-2.2".
        const std::string place = "1-" + std::to_string(1 + i / 8) + "." + std::to_string(1 + i % 8);
        AddUsbSerial(tree, "ttyUSB" + std::to_string(i), {place, "0403", "6001", "FT" + std::to_string(i)},
                     i == 0 ? line : testsupport::DevNode{});
    }
    for (int i = 0; i < acm; ++i) {
        AddCdcAcm(tree, "ttyACM" + std::to_string(i), {"2-" + std::to_string(1 + i), "2e8a", "000a", ""});
    }
}

}  // namespace compare
