// Interfaces as the unit tests of discovery describe them to the fake.
#pragma once

#include "discovery/port_table.h"
#include "fake_platform/fake_platform.h"

#include <string>
#include <vector>

namespace testing_discovery {

// The properties follow the path in the order name, container, restricted flag. The container is
// not the system's, so the listing shows FALSE for it.
inline fake::Interface UsbAdapter(const std::u16string& path, const std::u16string& name) {
    return {path, fake::StringProperty(name), fake::GuidProperty(fake::kOtherContainer), fake::BooleanProperty(0)};
}

// Differs from UsbAdapter only in the container, which makes the listing show TRUE.
inline fake::Interface BuiltInPort(const std::u16string& path, const std::u16string& name) {
    return {path, fake::StringProperty(name), fake::GuidProperty(fake::kSystemContainer), fake::BooleanProperty(0)};
}

// Copies the table in index order, so that a whole table can be matched at once.
inline std::vector<std::u16string> Entries(const discovery::PortTable& table) {
    std::vector<std::u16string> entries;
    for (std::size_t i = 0; i < table.Count(); ++i) entries.push_back(table.At(i));
    return entries;
}

}  // namespace testing_discovery
