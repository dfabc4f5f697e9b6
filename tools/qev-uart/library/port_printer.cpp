#include "library/port_printer.h"

#include "core/hex_dump.h"
#include "core/unicode.h"
#include "io/print.h"

#include <exception>
#include <vector>

namespace host {

PortPrinter::PortPrinter(PortHandle& port, SessionLog* log, bool hex)
    : port_(port), log_(log), hex_(hex), thread_([this, handle = port.Get()] { Run(handle); }) {}

PortPrinter::~PortPrinter() { Stop(); }

void PortPrinter::Stop() {
    Interrupt();
    if (thread_.joinable()) thread_.join();
}

void PortPrinter::Interrupt() {
    stopping_ = true;
    port_.Close();
}

void PortPrinter::Run(HANDLE handle) {
    // A read that starts just after the port was closed fails instead of ending quietly;
    // once stopping, that is no error.
    HexDump dump;
    try {
        while (!stopping_) {
            std::vector<unsigned char> bytes;
            QEV_UART_Read(handle, &bytes);
            const std::string received(bytes.begin(), bytes.end());
            // A hexadecimal line left open ends before text follows it.
            PrintOut(hex_ ? dump.Feed(bytes.data(), bytes.size()) : dump.Finish() + received);
            if (log_ != nullptr) log_->Write(received);
        }
    } catch (const wexception& e) {
        if (!stopping_) error_ = Utf16ToUtf8(e.what());
    } catch (const std::exception& e) {
        if (!stopping_) error_ = e.what();
    }
    finished_ = true;
}

}  // namespace host
