#include "library/port_handle.h"

#include "core/failure_words.h"
#include "core/library_lines.h"
#include "core/port_names.h"
#include "io/print.h"
#include "library/listing.h"
#include "platform/ports.h"
#include "platform/stdout_capture.h"

#include <optional>
#include <string>

namespace host {
namespace {

void PassOn(const std::string& lines, LinesTo to) {
    if (to == LinesTo::Output) {
        PrintOut(lines);
    } else {
        PrintErrorText(lines);
    }
}

// The number the library knows the port by: PORT itself, or its place in the listing.
std::optional<std::int32_t> PortNumberOf(const std::string& port) {
    const PortNumber written = ReadPortNumber(port);
    if (written.written) return written.number;
    const Listing listing = ReadListing();
    const std::optional<std::int32_t> number = FindListedPort(listing.ports, port, PortNamesIgnoreCase());
    if (!number) PrintError("there is no port named '" + port + "' (see 'qev-uart list')");
    return number;
}

}  // namespace

PortHandle::PortHandle(const Command& command, LinesTo linesTo, std::string_view failed) {
    const std::optional<std::int32_t> number = PortNumberOf(command.port);
    if (!number) return;

    std::int32_t status = 1;
    HANDLE opened = nullptr;
    std::string lines;
    {
        StdoutCapture capture;
        try {
            opened = QEV_UART_Open(*number, &command.params, &status);
        } catch (...) {
            PassOn(capture.Finish(), linesTo);
            throw;
        }
        lines = capture.Finish();
    }
    const OpenReport report = ParseOpenReport(lines);
    name_ = "port " + std::to_string(*number) + (report.path.empty() ? "" : " (" + report.path + ")");
    const bool good = opened != nullptr && opened != INVALID_HANDLE_VALUE && report.failures.empty();
    if (good) {
        if (!command.quiet) PassOn(lines, linesTo);
        handle_ = opened;
        return;
    }
    if (command.verbose) PassOn(lines, linesTo);
    if (opened != nullptr && opened != INVALID_HANDLE_VALUE) QEV_UART_Close(opened, &status);
    if (opened == nullptr) {
        PrintError("there is no port " + std::to_string(*number) + " (see 'qev-uart list')");
        return;
    }
    std::string words;
    if (report.failures.empty()) {
        words = name_ + " could not be opened";
    } else {
        const OpenFailure& first = report.failures.front();
        const AccessRefusal refusal = first.step == OpenStep::Open ? WhyAccessDenied(report.path) : AccessRefusal::InUse;
        words = OpenFailureWords(name_, first, refusal);
    }
    PrintError(words + std::string(failed));
}

PortHandle::~PortHandle() { Close(); }

void PortHandle::Close() {
    const HANDLE open = handle_.exchange(nullptr);
    if (open == nullptr) return;
    std::int32_t status = 1;
    QEV_UART_Close(open, &status);
}

}  // namespace host
