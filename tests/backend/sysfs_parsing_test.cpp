// What the backend makes of sysfs text: natural order of names, uevent values, DEVNAMEs and
// the placeholder mark of the `type` attribute.
#include "platform/linux/devices/sysfs_attributes.h"
#include "platform/posix/devices/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Runs the backend's text helpers on literal strings, without a sysfs tree: ordering keys, uevent
// lookup, checks of DEVNAME and type, trimming, and link targets. The table tests hold input and
// expected result side by side and use EXPECT, so one failing row does not hide the rows after it.
// The two ordering tests share a path: each name is turned into a key built in an empty string,
// and two keys are then compared as plain strings.
std::string Key(const std::string& name) {
    std::string key;
    posix::AppendNaturalKey(name, key);
    return key;
}

// A plain string comparison takes bytes as unsigned and puts a prefix first, so the number
// handling has to be in the key itself.
bool NaturalLess(const std::string& a, const std::string& b) { return Key(a) < Key(b); }

TEST(NaturalOrder, ComparesDigitRunsByValue) {
    struct Case {
        std::string a, b;
        bool less;
    } const cases[] = {
        {"ttyUSB2", "ttyUSB10", true},
        {"ttyUSB10", "ttyUSB2", false},
        {"ttyS9", "ttyS10", true},
        {"ttyACM0", "ttyS0", true},  // text decides before the numbers
        {"ttyS0", "ttyUSB0", true},
        {"ttyS", "ttyS0", true},  // a prefix comes first
        {"ttyS0", "ttyS", false},
        {"ttyS1", "ttyS1", false},  // irreflexive
        {"tty01", "tty1", true},  // same value: the bytes break the tie, both ways consistent
        {"tty1", "tty01", false},
        {"tty2a", "tty10", true},
        {"x99999999999999999999999", "x100000000000000000000000", true},  // longer than any integer
        {"x100000000000000000000000", "x99999999999999999999999", false},
        {"ttyS1b", "ttyS1a", false},
        {"a\xff", "a1", false},  // bytes compare unsigned
        {"", "a", true},
        {"", "", false},
    };
    // Several pairs stand in the table both ways round, so an order that calls each name less than
    // the other fails here.
    for (const Case& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(NaturalOrder, SortsPortNamesAsPeopleCountThem) {
    std::vector<std::string> names = {"ttyUSB10", "ttyS0",  "ttyUSB2", "ttyACM1",
                                      "ttyUSB0",  "ttyS10", "ttyS2",   "ttyACM0"};
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyACM1", "ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB2",
                                               "ttyUSB10"}));
}

TEST(UeventValue, FindsTheKeyOnItsOwnLine) {
    struct Case {
        std::string uevent;
        // Nothing means the key was not found and an empty string means it was found with no
        // value; the comparison below keeps the two apart.
        std::optional<std::string> devName;
    } const cases[] = {
        {"MAJOR=188\nMINOR=0\nDEVNAME=ttyUSB0\n", "ttyUSB0"},
        {"DEVNAME=ttyS0", "ttyS0"},  // no final line end
        {"DEVNAME=first\nDEVNAME=second\n", "first"},
        {"XDEVNAME=no\nDEVNAMES=no\nDEVNAME=yes\n", "yes"},  // whole key only
        {"DEVNAME\nDEVNAME: x\n", std::nullopt},
        {"DEVNAME=\n", ""},
        {"DEVNAME=a=b c\r\n", "a=b c\r"},  // the rest of the line, as it is
        {"MAJOR=4\n", std::nullopt},
        {"", std::nullopt},
        {"\n\n\n", std::nullopt},
        {"DEVNAME=x\0y\n"s, "x\0y"s},
    };
    // The last row needs its s suffix: without it the literal would end at the NUL and the input
    // would be just DEVNAME=x.
    for (const Case& c : cases) EXPECT_EQ(linux_os::UeventValue(c.uevent, "DEVNAME"), c.devName) << c.uevent;
}

TEST(DevName, MustStayInsideTheDeviceRoot) {
    struct Case {
        // Whole components count, not characters: "..x/y.." passes because neither part equals
        // "..", while "./ttyS0" is refused although it would stay inside the root.
        std::string devName;
        bool valid;
    } const cases[] = {
        {"ttyUSB0", true},      {"serial/port0", true},   {"a/b/c/d", true},    {"..x/y..", true},  {"", false},
        {"/etc/passwd", false}, {"../etc/passwd", false}, {"a/../../b", false}, {"./ttyS0", false}, {"a//b", false},
        {"a/", false},          {"tty\0S0"s, false},
    };
    for (const Case& c : cases) EXPECT_EQ(linux_os::IsValidDevName(c.devName), c.valid) << c.devName;
}

TEST(PlaceholderType, OnlyAZeroTypeMarksAPlaceholder) {
    struct Case {
        std::string type;
        bool placeholder;
    } const cases[] = {
        {"0\n", true}, {"0", true},   {" 00 \n", true}, {"4\n", false}, {"10\n", false},
        {"", false},   {"\n", false}, {"abc", false},   {"0x0", false}, {"-0", false},
    };
    // Only zeros with blanks around them count, so "0x0" and "-0" are refused although a number
    // parser could read both as zero. Empty or garbled text does not mark a placeholder either.
    for (const Case& c : cases) EXPECT_EQ(linux_os::IsPlaceholderType(c.type), c.placeholder) << c.type;
}

TEST(TrimAttribute, DropsTheKernelsLineEnd) {
    EXPECT_EQ(linux_os::TrimAttribute("0403\n"), "0403");
    // Blanks go from both ends, but the one between A1 and B2 is part of the value and stays.
    EXPECT_EQ(linux_os::TrimAttribute("  A1 B2 \r\n"), "A1 B2");
    EXPECT_EQ(linux_os::TrimAttribute("\n"), "");
    EXPECT_EQ(linux_os::TrimAttribute(""), "");
}

TEST(ResolveLink, WorksTheTargetOutFromItsText) {
    struct Case {
        // The target is applied to dir one component at a time: from "a/b", two ".." steps leave
        // the empty path, which is the root and a valid result, and a third step has nothing left
        // to remove and fails.
        std::string dir, target;
        std::optional<std::string> path;
    } const cases[] = {
        {"class/tty", "../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0",
         "devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0"},
        {"devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0", "../../../00:00:0.0",
         "devices/pnp0/00:00/00:00:0/00:00:0.0"},
        {"class/tty", "ttyUSB0", "class/tty/ttyUSB0"},  // an older kernel's directory, or a loop
        {"a/b", "././/c/./", "a/b/c"},
        {"a/b", "../..", ""},  // the root itself
        {"a/b", "../../..", std::nullopt},  // above the root
        {"a/b", "/sys/devices", std::nullopt},  // absolute: not a sysfs link
        {"a/b", "", std::nullopt},
        {"a", std::string(PATH_MAX, 'x'), std::nullopt},  // does not fit
    };
    for (const Case& c : cases) {
        linux_os::SysfsPath out;
        const bool resolved = linux_os::ResolveLink(c.dir, c.target, out);
        // The output is read only after success, which also keeps the root's empty path distinct
        // from a failure. The message cuts the target to 40 characters because one row is PATH_MAX
        // long.
        EXPECT_EQ(resolved ? std::optional<std::string>(std::string(out.View())) : std::nullopt, c.path)
            << c.dir << " + " << c.target.substr(0, 40);
    }
}

}  // namespace
