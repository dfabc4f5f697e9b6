// A contender that runs in this process: one way of opening, writing and reading a serial line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace compare {

class NativeLine {
public:
    virtual ~NativeLine() = default;

    // Opens the node and sets 115200 baud, 8 data bits, no parity, 1 stop bit; false, with
    // why() set, when any of it fails.
    virtual bool open(const std::string& node) = 0;
    virtual void close() = 0;
    // Hands 1023 ASCII bytes to the line and returns once they are all taken.
    virtual bool write1023() = 0;
    // Waits without limit for the first byte, then returns once 10 ms pass without another
    // (or 1024 bytes have come): the bytes received.
    virtual std::size_t readBurst() = 0;

    const std::string& why() const { return why_; }

protected:
    bool failed(const std::string& why) {
        why_ = why;
        return false;
    }

private:
    std::string why_;
};

// What a raw line does beyond the bare system calls, to stand for the least a call of the
// library's can cost.
enum class RawFloor {
    None,
    // Each write ends once its bytes have left, as every QEV_UART_Write does: write(2), then
    // tcdrain.
    Write,
    // Each open first scans for the ports (LeanFloorScan of /sys), as every QEV_UART_Open must
    // enumerate before it opens.
    Open,
};

// write(2) and poll(2) on a descriptor set up with termios.
std::unique_ptr<NativeLine> MakeRawLine(RawFloor floor = RawFloor::None);
// The six exports: the port is number 1 of the enumeration, whatever node is given.
std::unique_ptr<NativeLine> MakeLibraryLine();
// libserialport's blocking calls; a write ends with sp_drain.
std::unique_ptr<NativeLine> MakeLibserialportLine();
// Boost.Asio's serial_port, for opening and writing; a write ends with tcdrain.
std::unique_ptr<NativeLine> MakeAsioLine();

}  // namespace compare
