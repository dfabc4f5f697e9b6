#include "library/port_printer.h"

#include "core/unicode.h"
#include "io/print.h"

#include <exception>
#include <vector>

namespace host {

PortPrinter::PortPrinter(PortHandle& port, SessionLog* log) : port_(port), log_(log), thread_([this, handle = port.Get()] { Run(handle); }) {}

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
    try {
        while (!stopping_) {
            std::vector<unsigned char> bytes;
            QEV_UART_Read(handle, &bytes);
            const std::string received(bytes.begin(), bytes.end());
            PrintOut(received);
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
