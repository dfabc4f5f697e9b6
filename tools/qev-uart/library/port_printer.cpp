/*
 * Reads a port on a thread of its own and passes each batch of bytes to the display and, when
 * there is one, the session log. The loop ends when a read raises or once Interrupt has closed the
 * port; Stop also joins the thread.
 */
#include "library/port_printer.h"

#include "core/received_view.h"
#include "core/timestamps.h"
#include "core/unicode.h"
#include "io/local_time.h"
#include "io/print.h"

#include <exception>
#include <vector>

namespace host {

// The handle is copied before the thread starts, since port.Get() is null once the port is closed.
PortPrinter::PortPrinter(PortHandle& port, SessionLog* log, const CharMap& map, bool hex, bool stamps)
    : port_(port), log_(log), map_(map), hex_(hex), stamps_(stamps), thread_([this, handle = port.Get()] {
          Run(handle);
      }) {}

PortPrinter::~PortPrinter() { Stop(); }

void PortPrinter::Stop() {
    Interrupt();
    if (thread_.joinable()) thread_.join();
}

void PortPrinter::Interrupt() {
    // Set before the close, so that a read failing because of it leaves error_ empty.
    stopping_ = true;
    port_.Close();
}

void PortPrinter::Run(HANDLE handle) {
    // A read that starts just after the port was closed fails instead of ending quietly;
    // once stopping, that is no error.
    ReceivedView view(map_);
    LineStamper logStamper;
    try {
        while (!stopping_) {
            std::vector<unsigned char> bytes;
            QEV_UART_Read(handle, &bytes);
            if (bytes.empty()) continue;
            const std::string received(bytes.begin(), bytes.end());
            const std::string stamp = stamps_ ? TimestampNow() : std::string();
            ShowReceived(view.Feed(received, hex_, stamp));
            if (log_ != nullptr) log_->Write(logStamper.Feed(received, stamp));
        }
    } catch (const wexception& e) {
        if (!stopping_) error_ = Utf16ToUtf8(e.what());
    } catch (const std::exception& e) {
        if (!stopping_) error_ = e.what();
    }
    finished_ = true;
}

}  // namespace host
