// The details of a tty from sysfs: the USB device it hangs off, if any, gives the strings
// and numbers, and the USB interface's name is the location; a UART on a PCI card gives its
// vendor and device ids, and its PCI address is the location.
#include "platform/ports.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace host {
namespace {

std::string Attribute(const std::string& dir, const char* name) {
    std::ifstream file(dir + "/" + name);
    std::string value;
    std::getline(file, value);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// "0x1b36" as sysfs writes a PCI id, "1b36" as a USB one reads.
std::string PciId(const std::string& value) { return value.rfind("0x", 0) == 0 ? value.substr(2) : value; }

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

DeviceDetails ReadDeviceDetails(const ListedPort& port) {
    DeviceDetails details;
    const std::string name = port.name.empty() ? BaseName(port.path) : port.name;
    char resolved[PATH_MAX];
    if (realpath(("/sys/class/tty/" + name + "/device").c_str(), resolved) == nullptr) return details;
    std::string below;  // the directory on the way up just below the current one
    for (std::string dir = resolved; dir.rfind("/sys/devices/", 0) == 0; below = dir, dir = Parent(dir)) {
        // The first device on the way up is the one the port belongs to: a USB adapter hangs
        // below its host controller, which is a PCI device too.
        if (Exists(dir + "/vendor") && Exists(dir + "/device") && Exists(dir + "/class")) {
            details.vendorId = PciId(Attribute(dir, "vendor"));
            details.productId = PciId(Attribute(dir, "device"));
            details.location = BaseName(dir);
            break;
        }
        if (!Exists(dir + "/idVendor")) continue;
        details.description = Attribute(dir, "product");
        details.manufacturer = Attribute(dir, "manufacturer");
        details.vendorId = Attribute(dir, "idVendor");
        details.productId = Attribute(dir, "idProduct");
        details.serialNumber = Attribute(dir, "serial");
        details.location = BaseName(below.empty() ? dir : below);
        break;
    }
    return details;
}

}  // namespace host
