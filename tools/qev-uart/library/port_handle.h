// An open port, closed when it goes out of scope.
#pragma once

#include "QEV_SDK_Uart.h"
#include "core/command_line.h"
#include "platform/found_modes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace host {

// Where the library's lines of a successful open are passed on to.
enum class LinesTo { Output, Errors };

class PortHandle {
public:
    // Opens the port that `command` names with the settings it marks. The library's lines of
    // the open are read as they come: when they report a failed step, or the library opens
    // nothing, the port is closed again and one line on standard error says what went wrong
    // (with `failed` added when a port was opened), after the library's own lines with
    // --verbose; the handle then holds nothing. On success the library's lines are passed on
    // to `linesTo`, unless --quiet. With `quietWhenAbsent`, a port that is not there (no such
    // name or number, or its device is gone) is not reported.
    PortHandle(const Command& command, LinesTo linesTo, std::string_view failed = {}, bool quietWhenAbsent = false);
    ~PortHandle();
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    // "port 2 (/dev/ttyUSB0)": the number the library knows it by and its path.
    const std::string& Name() const { return name_; }
    // The device path the library opened ("/dev/ttyUSB0"); empty when it selected none.
    const std::string& Path() const { return path_; }
    // The open failed because the port is not there.
    bool Absent() const { return absent_; }
    // Then what is awaited, in words: "port 3 to appear: the listing shows 2 ports now".
    const std::string& Awaited() const { return awaited_; }

    // Closes the port now, from any thread, and puts back the line settings its device had
    // when it was found, where the platform can (not on Windows); a read waiting on it ends
    // quietly. Once closed, Get() is null and further calls do nothing.
    void Close();

private:
    std::mutex closing_;
    std::atomic<HANDLE> handle_{nullptr};
    // What the device was set to when it was found, put back when it is closed.
    std::unique_ptr<FoundModes> found_;
    std::string name_;
    std::string path_;
    bool absent_ = false;
    std::string awaited_;
};

// Opens the port as PortHandle does, and while it is not there waits for it, saying so once
// on standard error, with what it waits for (`awaited`, or what the port handle says), unless
// `told`: the caller has said why it waits. It tries again twice a second until the port
// comes or `stop` says to give up; a listing that fails meanwhile (a device half plugged in)
// is one more try. Null when it gave up or the open failed otherwise (which is then reported).
std::unique_ptr<PortHandle> OpenWhenThere(const Command& command, LinesTo linesTo, const std::function<bool()>& stop,
                                          bool told = false, std::string_view awaited = {});

}  // namespace host
