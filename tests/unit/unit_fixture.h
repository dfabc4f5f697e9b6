// What the unit tests share: interfaces as they describe them to the fake, a state with one
// open port, and the message a call raised.
#pragma once

#include "QEV_SDK_Uart.h"
#include "discovery/port_table.h"
#include "fake_platform/fake_platform.h"
#include "platform/api.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

inline testsupport::Interface UsbAdapter(const std::u16string& path, const std::u16string& name) {
    return {path, testsupport::StringProperty(name), testsupport::GuidProperty(testsupport::kOtherContainer), testsupport::BooleanProperty(0)};
}

inline testsupport::Interface BuiltInPort(const std::u16string& path, const std::u16string& name) {
    return {path, testsupport::StringProperty(name), testsupport::GuidProperty(testsupport::kSystemContainer), testsupport::BooleanProperty(0)};
}

inline std::vector<std::u16string> Entries(const discovery::PortTable& table) {
    std::vector<std::u16string> entries;
    for (std::size_t i = 0; i < table.Count(); ++i) entries.push_back(table.At(i));
    return entries;
}

// A state with one open port, port#1, and an empty journal.
inline testsupport::State& WithOpenPort(HANDLE& port) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces.push_back({u"/dev/ttyUSB0", {}, {}, {}});
    port = platform::CreateFileW(u"/dev/ttyUSB0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    os.journal.clear();
    return os;
}

using Journal = std::vector<std::string>;

inline Journal Then(Journal head, const Journal& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline std::u16string RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const wexception& e) {
        return e.what();
    }
    return u"(nothing raised)";
}

}  // namespace testsupport
