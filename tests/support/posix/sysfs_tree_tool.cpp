// Adds one port or tty to a synthetic tree with SysfsTree, for the tests that are not C++: the
// end-to-end tests build their private /sys and /dev with it, fuzz/make_seeds.py the trees of
// its seeds.
//
//     qev_sysfs_tree ROOT SHAPE NAME [node=PATH|none] [port=1-2] [vendor=2341] [product=0043]
//                    [serial=S] [manufacturer=M] [product_name=P] [interface=N]
//
// ROOT holds sys/ and dev/ ("/" inside a private system). SHAPE is usb-serial, cdc-acm,
// built-in, placeholder or virtual; the usb ones take the device's port and ids (an empty
// serial: none; the strings: none when not given), usb-serial the number of its interface. The device node is a regular file,
// a link to PATH (a pseudo-terminal slave) with node=PATH, and missing with node=none.
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// The device's own strings, `manufacturer` and `product`, on the USB device the tty below
// `entry` hangs off.
void WriteUsbStrings(testsupport::SysfsTree& tree, std::string entry, std::map<std::string, std::string>& options) {
    while (entry.find('/') != std::string::npos && access(tree.path(entry + "/idVendor").c_str(), F_OK) != 0) {
        entry = entry.substr(0, entry.rfind('/'));
    }
    for (auto [key, attribute] : {std::pair{"manufacturer", "manufacturer"}, {"product_name", "product"}}) {
        if (options.count(key) != 0) tree.writeFile(entry + "/" + attribute, options[key] + "\n", 0444);
    }
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qev_sysfs_tree ROOT usb-serial|cdc-acm|built-in|placeholder|virtual NAME "
                 "[node=PATH|none] [port=P] [vendor=V] [product=P] [serial=S] [manufacturer=M] "
                 "[product_name=P] [interface=N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return Usage();
    const std::string shape = argv[2];
    const std::string name = argv[3];
    std::map<std::string, std::string> options;
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        const std::size_t equals = option.find('=');
        if (equals == std::string::npos) return Usage();
        options[option.substr(0, equals)] = option.substr(equals + 1);
    }
    testsupport::DevNode node;
    node.create = options["node"] != "none";
    if (node.create) node.target = options["node"];
    const int interfaceNumber = std::atoi(options["interface"].c_str());
    testsupport::UsbDevice usb;
    for (auto [key, field] : {std::pair{"port", &usb.port},
                              {"vendor", &usb.idVendor},
                              {"product", &usb.idProduct},
                              {"serial", &usb.serial}}) {
        if (options.count(key) != 0) *field = options[key];
    }

    testsupport::SysfsTree tree{std::string(argv[1])};
    if (shape == "usb-serial") {
        WriteUsbStrings(tree, tree.addUsbSerial(name, usb, interfaceNumber, node), options);
    } else if (shape == "cdc-acm") {
        WriteUsbStrings(tree, tree.addCdcAcm(name, usb, node), options);
    } else if (shape == "built-in") {
        tree.addBuiltIn(name, node);
    } else if (shape == "placeholder") {
        tree.addPlaceholder(name, node);
    } else if (shape == "virtual") {
        tree.addVirtual(name, node);
    } else {
        return Usage();
    }
    // The tree reports a failed call as a test failure; here there is no test to fail.
    return ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed() ? 1 : 0;
}
