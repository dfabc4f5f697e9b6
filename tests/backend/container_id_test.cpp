// Container ids: the digest and the name-based GUID they are made of, and which device of a
// tty's chain decides the container.
#include "platform/linux/devices/container_id.h"
#include "platform/posix/devices/name_based_guid.h"
#include "platform/posix/devices/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Tests container ids from the bottom up: the SHA-1 digest, the name-based GUID, the byte layout
// of a GUID, then the choice of an identity from a device's evidence and the id made from that
// identity. A device with an identity gets an id derived from its name, and one without gets the
// system container's id. Small helpers turn digests, GUIDs and identities into text, so that
// expectations can be written as literals and failures can be read.
std::string Hex(const std::array<std::uint8_t, 20>& digest) {
    std::string text;
    // Two hex digits and the terminator snprintf writes.
    char byte[3];
    for (std::uint8_t b : digest) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

std::string Text(const GUID& g) {
    // The text form takes 36 characters, 32 digits and 4 hyphens, plus the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// SHA-1 works on 64-byte blocks and its padding needs at least 9 bytes, a marker and an 8-byte
// length. So 55 bytes just fit one block (55 + 9 = 64), the 56-letter input spills into a second,
// 64 bytes need a block of padding alone, and 1000 bytes run through 15 full blocks with 40 left
// over.
TEST(Sha1, MatchesPublishedDigestsAcrossTheBlockBoundaries) {
    struct Case {
        std::string input, digest;
    } const cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(posix::Sha1(c.input)), c.digest) << c.input.size() << " bytes";
}

TEST(NameBasedGuid, IsTheVersion5IdOfTheName) {
    const GUID dnsNamespace = {0x6ba7b810, 0x9dad, 0x11d1, {0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8}};
    // The third group starts with 5, the version, and the fourth with 9, whose top two bits 10
    // mark the variant; both are written over the digest's own bits.
    EXPECT_EQ(Text(posix::NameBasedGuid(dnsNamespace, "python.org")), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST(GuidBytes, LaysTheFieldsOutAsThePlatformDoes) {
    // The first three fields are laid out low byte first, so 0x04030201 becomes 1, 2, 3, 4, while
    // Data4 keeps its order. Text prints those fields high byte first, so the two orders must not
    // be mixed up.
    const GUID g = {0x04030201, 0x0605, 0x0807, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    const std::array<std::uint8_t, 16> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(posix::GuidBytes(g), expected);
    const std::array<std::uint8_t, 16> system = {0,    0,    0,    0,    0,    0,    0,    0,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(posix::GuidBytes(linux_os::kSystemContainerId), system);
}

// Keeps "no identity" as nullopt, apart from any joined name, so a case can expect either.
std::optional<std::string> Identity(const linux_os::ContainerEvidence& e) {
    const std::optional<linux_os::ContainerName> name = linux_os::ContainerIdentity(e);
    return name ? std::optional<std::string>(name->Joined()) : std::nullopt;
}

// A device on a bus, with no USB device looked for above it.
linux_os::ContainerEvidence OnBus(std::string_view device, std::string_view bus) {
    // The fields go by position: device path, its bus, then the USB device's path, vendor, product
    // and serial number.
    return {device, bus, "", "", "", ""};
}

TEST(ContainerIdentity, TheFirstBusAndTheUsbDeviceAboveItDecide) {
    // Literals, which the evidence's views may point into.
    constexpr std::string_view usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    // With a serial number the identity is built from vendor, product and serial, and the path
    // plays no part, so it stays the same in another socket. Without one it is the path of the USB
    // device, 1-2, and not that of its interface, 1-2:1.0. Built-in buses give no identity, and
    // any other bus gives the path of the device on it.
    struct Case {
        const char* what;
        linux_os::ContainerEvidence evidence;
        std::optional<std::string> identity;
    } const cases[] = {
        {"usb-serial adapter with a serial number",
         {"devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0", "usb-serial", usb, "0403", "6001", "A10K3BXZ"},
         "usb:0403:6001:A10K3BXZ"},
        {"adapter without a serial number: its place",
         {"devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb", usb, "067b", "2303", ""},
         "sysfs:devices/pci0000:00/0000:00:14.0/usb1/1-2"},
        {"built-in port: serial-base", OnBus("devices/pnp0/00:00/00:00:0/00:00:0.0", "serial-base"), std::nullopt},
        {"built-in port on a PCI card", OnBus("devices/pci0000:00/0000:00:16.3", "pci"), std::nullopt},
        {"platform UART", OnBus("devices/platform/fe201000.serial", "amba"), std::nullopt},
        {"another bus: the device on it", OnBus("devices/pcmcia_socket0/0.0", "pcmcia"),
         "sysfs:devices/pcmcia_socket0/0.0"},
        {"no bus at all", OnBus("", ""), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Identity(c.evidence), c.identity) << c.what;
}

TEST(ContainerIdentity, BuiltInBusesAreThoseOfTheMachineItself) {
    for (const char* bus : {"pnp", "platform", "serial-base", "pci", "acpi", "amba", "isa"}) {
        EXPECT_TRUE(linux_os::IsBuiltInBus(bus)) << bus;
    }
    // Names match whole and case-sensitively, so "PNP" and "pnp " are not built in.
    for (const char* bus : {"usb", "usb-serial", "pcmcia", "sdio", "", "PNP", "pnp "}) {
        EXPECT_FALSE(linux_os::IsBuiltInBus(bus)) << bus;
    }
}

TEST(ContainerIdFromIdentity, IsStableAndNeverTheSystemContainer) {
    // The number after the pieces says how many are in use, here 6, joining to
    // usb:0403:6001:A10K3BXZ.
    const linux_os::ContainerName name{{"usb:", "0403", ":", "6001", ":", "A10K3BXZ"}, 6};
    const GUID a = linux_os::ContainerIdFromIdentity(name);
    EXPECT_EQ(Text(a), "5eefe37b-9231-545a-9916-93b6f5f4a6df");  // fixed for good: hosts may remember it
    // The pieces are hashed as the name they join to.
    EXPECT_TRUE(
        posix::SameGuid(a, linux_os::ContainerIdFromIdentity(linux_os::ContainerName{{"usb:0403:6001:A10K3BXZ"}, 1})));
    // One changed character in the serial number, Z to Y, must give another id.
    EXPECT_FALSE(
        posix::SameGuid(a, linux_os::ContainerIdFromIdentity(linux_os::ContainerName{{"usb:0403:6001:A10K3BXY"}, 1})));
    // A name that is present but empty is still hashed; only nullopt stands for the system
    // container.
    EXPECT_FALSE(posix::SameGuid(linux_os::ContainerIdFromIdentity(linux_os::ContainerName{{""}, 1}),
                                 linux_os::kSystemContainerId));
    EXPECT_TRUE(posix::SameGuid(linux_os::ContainerIdFromIdentity(std::nullopt), linux_os::kSystemContainerId));
}

}  // namespace
