// A thread that shows what a port receives on term's display, for as long as the port is open.
#pragma once

#include "core/char_map.h"
#include "io/session_log.h"
#include "library/port_handle.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace host {

class PortPrinter {
public:
    // What is received is shown as `map` says, and goes to the session log too, when there is
    // one; with `hex` it is shown as hexadecimal; with `stamps` each line shown and logged
    // starts with the time.
    PortPrinter(PortHandle& port, SessionLog* log, const CharMap& map, bool hex, bool stamps);
    ~PortPrinter();  // Stop()
    PortPrinter(const PortPrinter&) = delete;
    PortPrinter& operator=(const PortPrinter&) = delete;

    // Closes the port, which ends the waiting read quietly, and waits for the thread.
    void Stop();
    // Closes the port and lets the thread end, without waiting for it: safe from any thread.
    void Interrupt();
    // Shows what is received from now on as hexadecimal, or as text again.
    void ShowHex(bool hex) { hex_ = hex; }
    // Puts the time before each line from now on, or no longer.
    void ShowStamps(bool stamps) { stamps_ = stamps; }

    // The thread has ended by itself, because a read failed.
    bool Finished() const { return finished_; }
    // Why the thread ended by itself; read it after Stop().
    const std::optional<std::string>& Error() const { return error_; }

private:
    void Run(HANDLE handle);

    PortHandle& port_;
    SessionLog* log_;
    CharMap map_;
    std::atomic<bool> hex_;
    std::atomic<bool> stamps_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::optional<std::string> error_;
    std::thread thread_;  // last: it starts once the members above are ready
};

}  // namespace host
