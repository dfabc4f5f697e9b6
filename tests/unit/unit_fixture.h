// What the unit tests share: interfaces as they describe them to the fake, a state with one
// open port, the message a call raised, and texts to send.
#pragma once

#include "QEV_SDK_Uart.h"
#include "discovery/port_table.h"
#include "fake_platform/fake_platform.h"
#include "platform/api.h"

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

inline testsupport::Interface UsbAdapter(const WString& path, const WString& name) {
    return {path, testsupport::StringProperty(name), testsupport::GuidProperty(testsupport::kOtherContainer),
            testsupport::BooleanProperty(0)};
}

inline testsupport::Interface BuiltInPort(const WString& path, const WString& name) {
    return {path, testsupport::StringProperty(name), testsupport::GuidProperty(testsupport::kSystemContainer),
            testsupport::BooleanProperty(0)};
}

inline std::vector<WString> Entries(const discovery::PortTable& table) {
    std::vector<WString> entries;
    for (std::size_t i = 0; i < table.Count(); ++i) entries.push_back(table.At(i));
    return entries;
}

// A state with one open port, port#1, and an empty journal.
inline testsupport::State& WithOpenPort(HANDLE& port) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces.push_back({QEV_W("/dev/ttyUSB0"), {}, {}, {}});
    port = platform::CreateFileW(QEV_W("/dev/ttyUSB0"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr);
    os.journal.clear();
    return os;
}

using Journal = std::vector<std::string>;

inline Journal Then(Journal head, const Journal& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

inline WString RaisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const wexception& e) {
        return e.what();
    }
    return QEV_W("(nothing raised)");
}

// `count` printable units, the same on every platform.
inline WString Units(std::size_t count) {
    WString text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<WCHAR>(QEV_W('!') + i % 90));
    return text;
}

// The narrow bytes of a text of ASCII units.
inline std::string Narrow(const WString& text) { return std::string(text.begin(), text.end()); }

}  // namespace testsupport
