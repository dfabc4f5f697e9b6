#include "library/listing.h"

#include "core/library_table.h"
#include "core/unicode.h"
#include "io/print.h"
#include "platform/stdout_capture.h"

#include <string_view>

namespace host {
namespace {

// The library has one table for the process, and so has this mirror of it.
LibraryTable& Table() {
    static LibraryTable table;
    return table;
}

std::vector<std::string> PathsOf(const std::vector<ListedPort>& ports) {
    std::vector<std::string> paths;
    paths.reserve(ports.size());
    for (const ListedPort& port : ports) paths.push_back(port.path);
    return paths;
}

// `showOnFailure`: the blocks before a failure are shown, as a plain listing shows them.
Listing List(bool showOnFailure) {
    Listing listing;
    StdoutCapture capture;
    try {
        QEV_UART_List(&listing.status);
    } catch (const wexception& e) {
        const std::string shown = capture.Finish();
        // A port whose container cannot be told raises before it is appended; the ports
        // printed before it are in the table. Any other failure leaves the table unknown.
        const std::string message = Utf16ToUtf8(e.what());
        if (message.rfind("Failed to get containerId.", 0) == 0) {
            Table().Listed(PathsOf(ParseListing(shown)));
        } else {
            Table().Lost();
        }
        if (showOnFailure) PrintOut(shown);
        throw;
    } catch (...) {
        Table().Lost();
        const std::string shown = capture.Finish();
        if (showOnFailure) PrintOut(shown);
        throw;
    }
    listing.text = capture.Finish();
    listing.ports = ParseListing(listing.text);
    Table().Listed(PathsOf(listing.ports));
    return listing;
}

}  // namespace

Listing ReadListing() { return List(true); }

std::optional<std::int32_t> LibraryNumberOf(const std::string& path) { return Table().NumberOf(path); }

HANDLE OpenByLibraryNumber(std::int32_t number, const QEV_UART_PARAMS& params, std::string& lines) {
    HANDLE opened = nullptr;
    {
        std::int32_t status = 1;
        StdoutCapture capture;
        try {
            opened = QEV_UART_Open(number, &params, &status);
        } catch (...) {
            Table().Lost();
            lines = capture.Finish();
            throw;
        }
        lines = capture.Finish();
    }
    Table().Opened();
    try {
        List(false);
    } catch (const wexception&) {
        // The table then stays unknown, which the listing has noted; the open stands.
    }
    return opened;
}

}  // namespace host
