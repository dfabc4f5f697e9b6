// The port a recv or a term works with for as long as it runs: with --wait it is waited for
// while it is not there, and opened again when its device comes back after an unplug (a port
// given by number then by its path), with a line on standard error each time.
#pragma once

#include "core/command_line.h"
#include "core/line_settings.h"
#include "library/port_handle.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace host {

class LastingPort {
public:
    LastingPort(const Command& command, LinesTo linesTo);

    // Opens the port; with --wait, waits for it while it is not there. False when it could not
    // be opened (which was said) or `stop` said to give up first.
    bool Open(const std::function<bool()>& stop) { return Open(stop, false); }

    // After the port failed with the library's `message`: with --wait and a disconnect, says
    // so, waits for the device to come back and opens it again (true, saying so). Otherwise
    // false: the failure is the caller's to report, unless `stop` gave up the wait.
    bool Reopen(std::string_view message, const std::function<bool()>& stop);

    // Closes the port and opens it again with the line settings `settings` (as the command
    // line gives them: over the defaults unless --keep). When the port refuses them, which is
    // said, it is opened again with the settings it had (Refused); Lost when even that failed.
    enum class Reconfigured { Taken, Refused, Lost };
    Reconfigured Reconfigure(const LineSettings& settings);

    // The open port, from a good Open or Reopen on.
    PortHandle& Port() { return *port_; }

    // Closes the open port, from any thread; a read waiting on it ends quietly.
    void Close();

private:
    // `told`: why it waits has been said already.
    bool Open(const std::function<bool()>& stop, bool told);

    Command command_;
    LinesTo linesTo_;
    std::mutex mutex_;  // Close() against the port's replacement
    std::unique_ptr<PortHandle> port_;
};

}  // namespace host
