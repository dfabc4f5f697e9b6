#include "library/lasting_port.h"

#include "core/failure_words.h"
#include "core/port_names.h"
#include "io/print.h"
#include "platform/ports.h"

#include <string>
#include <utility>

namespace host {

LastingPort::LastingPort(const Command& command, LinesTo linesTo) : command_(command), linesTo_(linesTo) {}

bool LastingPort::Open(const std::function<bool()>& stop, bool told) {
    // A number waited for is the device the user's listing showed there, had by its path, as
    // after an unplug; without a listing kept, whatever port comes to that place.
    std::string awaited;
    const PortNumber number = ReadPortNumber(command_.port);
    if (command_.wait && number.number) {
        const ListingRecord record = ReadListingRecord();
        const auto index = static_cast<std::size_t>(*number.number) - 1;
        if (record.paths && index < record.paths->size()) {
            awaited =
                "port " + command_.port + " (" + (*record.paths)[index] + ", as 'qev-uart list' showed it) to appear";
            command_.port = (*record.paths)[index];
        }
    }
    std::unique_ptr<PortHandle> port = command_.wait ? OpenWhenThere(command_, linesTo_, stop, told, awaited)
                                                     : std::make_unique<PortHandle>(command_, linesTo_);
    const bool good = port && *port;
    const std::lock_guard<std::mutex> hold(mutex_);
    port_ = std::move(port);
    return good;
}

bool LastingPort::Reopen(std::string_view message, const std::function<bool()>& stop) {
    if (!command_.wait || !TellsDisconnect(message) || !port_) return false;
    PrintError(port_->Name() + " was disconnected; waiting for it to come back (Ctrl-C gives up)");
    // A number, by then, may be another port's: the same device is had by its path. A path or
    // a name given stays, so that a link under /dev/serial/by-id finds it under any name.
    if (ReadPortNumber(command_.port).written && !port_->Path().empty()) command_.port = port_->Path();
    {
        // During the wait port_ is null, so Close() does nothing then; only `stop` ends the wait.
        const std::lock_guard<std::mutex> hold(mutex_);
        port_.reset();
    }
    if (!Open(stop, true)) return false;
    PrintError("reconnected to " + port_->Name());
    return true;
}

LastingPort::Reconfigured LastingPort::Reconfigure(const LineSettings& settings) {
    Command asked = command_;
    asked.params = settings.Params(!command_.keep);
    asked.settings = settings.Given();
    // The device open now, whatever name led to it.
    if (!port_->Path().empty()) asked.port = port_->Path();
    // The way back: the old settings, but on the same device path as the new attempt.
    Command before = command_;
    before.port = asked.port;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        port_.reset();
    }
    auto port = std::make_unique<PortHandle>(asked, linesTo_);
    const bool taken = static_cast<bool>(*port);
    if (taken) {
        // Stored only once the port has taken them, so that a later Reopen never asks for refused
        // settings.
        command_.params = asked.params;
        command_.settings = asked.settings;
    } else {
        PrintError("the session goes on with the settings it had");
        port = std::make_unique<PortHandle>(before, linesTo_);
    }
    const bool open = static_cast<bool>(*port);
    const std::lock_guard<std::mutex> hold(mutex_);
    // Stored even when neither open worked: after Lost, port_ is an empty handle and not null.
    port_ = std::move(port);
    if (!open) return Reconfigured::Lost;
    return taken ? Reconfigured::Taken : Reconfigured::Refused;
}

void LastingPort::Close() {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (port_) port_->Close();
}

}  // namespace host
