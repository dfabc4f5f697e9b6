#include "library/port_handle.h"

#include "core/failure_words.h"
#include "core/library_lines.h"
#include "core/line_settings.h"
#include "core/port_names.h"
#include "io/print.h"
#include "library/listing.h"
#include "platform/found_modes.h"
#include "platform/ports.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

void PassOn(const std::string& lines, LinesTo to) {
    if (to == LinesTo::Output) {
        PrintOut(lines);
    } else {
        PrintErrorText(lines);
    }
}

// Neither value needs closing, but the constructor tells them apart: null is reported as a port
// that does not exist, the other as one that could not be opened.
bool Opened(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The number of the listed port that `port` names or leads to.
std::optional<std::int32_t> FindPort(const std::vector<ListedPort>& ports, const std::string& port) {
    // A listed name or path goes first; only when none fits is each device compared, which lets a
    // link find the port it leads to.
    if (const std::optional<std::int32_t> named = FindListedPort(ports, port, PortNamesIgnoreCase())) return named;
    // The bound on i keeps i + 1 within an int32_t. Ports count from 1, so ports[0] is port 1.
    for (std::size_t i = 0; i < ports.size() && i < INT32_MAX; ++i) {
        if (SameDevice(port, ports[i].path)) return static_cast<std::int32_t>(i + 1);
    }
    return std::nullopt;
}

// The port PORT names: its place in a listing made now (the number 'qev-uart list' would
// show) and the number the library opens it by, which differ once the process has listed
// more than once. A number is the port the user's last listing showed at that place: after an
// unplug it may be another's, and then it is refused rather than used.
struct Target {
    std::int32_t shown = 0;
    std::int32_t library = 0;
    std::string path;
};

// `absent` and `awaited`: the port is not there, and what would be.
std::optional<Target> FindTarget(const std::string& port, std::string_view failed, bool quietWhenAbsent, bool& absent,
                                 std::string& awaited) {
    const Listing listing = ReadListing();
    const PortNumber written = ReadPortNumber(port);
    std::optional<std::int32_t> shown;
    if (written.written) {
        const std::size_t index = static_cast<std::size_t>(written.number.value_or(1)) - 1;
        if (written.number && index < listing.ports.size()) shown = written.number;
        const ListingRecord record = ReadListingRecord();
        if (!record.kept) {
            PrintError("port " + port +
                       " cannot be checked against what 'qev-uart list' showed: there is no place of " +
                       "your own to keep the listing in (" + kListingRecordPlace + "); give its path or name" +
                       std::string(failed));
            return std::nullopt;
        }
        const std::optional<std::vector<std::string>>& shownThen = record.paths;
        if (shown && shownThen && index < shownThen->size() && listing.ports[index].path != (*shownThen)[index]) {
            PrintError("port " + port + " is " + listing.ports[index].path + " now, not " + (*shownThen)[index] +
                       " as 'qev-uart list' showed: give its path or name, or list the ports again" +
                       std::string(failed));
            return std::nullopt;
        }
        absent = !shown;
        const std::size_t count = listing.ports.size();
        awaited = "port " + port + " to appear: the listing shows " + std::to_string(count) +
                  (count == 1 ? " port" : " ports") + " now";
        if (absent && !quietWhenAbsent) PrintError("there is no port " + port + " (see 'qev-uart list')");
    } else {
        shown = FindPort(listing.ports, port);
        absent = !shown;
        awaited = port + " to appear";
        if (absent && IsPseudoTerminal(port)) {
            // It is there, and will never be listed: no use waiting for it.
            absent = false;
            PrintError(port + " is a pseudo-terminal, which the library cannot open: it opens only the serial ports " +
                       "the system lists ('qev-uart list'), and no system lists a pseudo-terminal; use a program " +
                       "that opens any terminal, such as python3 -m serial.tools.miniterm " + port +
                       std::string(failed));
        } else if (absent && !quietWhenAbsent) {
            PrintError("there is no port named '" + port + "' (see 'qev-uart list')");
        }
    }
    if (!shown) return std::nullopt;
    const std::string& path = listing.ports[static_cast<std::size_t>(*shown) - 1].path;
    const std::optional<std::int32_t> library = LibraryNumberOf(path);
    if (!library) {
        PrintError("the ports changed while qev-uart opened one, so it cannot tell which number the library gives " +
                   path + " now: run the command again" + std::string(failed));
        return std::nullopt;
    }
    return Target{*shown, *library, path};
}

// `opened` is a bare handle: whoever made the attempt closes it, or hands it to a PortHandle.
struct Attempt {
    HANDLE opened = nullptr;
    std::string lines;
};

Attempt OpenOnce(std::int32_t number, const QEV_UART_PARAMS& params, LinesTo linesTo) {
    Attempt attempt;
    try {
        attempt.opened = OpenByLibraryNumber(number, params, attempt.lines);
    } catch (...) {
        PassOn(attempt.lines, linesTo);
        throw;
    }
    return attempt;
}

// The settings given that the port refuses each by itself, found by opening it with each
// alone. A setting it takes alone stays on the port, as it would have after a good open.
std::vector<std::string> RefusedAlone(std::int32_t number, const Command& command, LinesTo linesTo) {
    std::vector<std::string> refused;
    for (const auto& [option, value] : command.settings) {
        LineSettings one;
        one.Take(option, value);
        // Params(false) leaves the defaults out, so a refusal can only come from this one setting.
        const Attempt attempt = OpenOnce(number, one.Params(false), linesTo);
        const bool good = Opened(attempt.opened) && ParseOpenReport(attempt.lines).failures.empty();
        std::int32_t status = 1;
        // Closed in every round, since the next setting opens the same port again.
        if (Opened(attempt.opened)) QEV_UART_Close(attempt.opened, &status);
        if (!good) refused.push_back(option + " " + value);
    }
    // Empty when the port takes each setting alone, as when only their combination is refused.
    return refused;
}

}  // namespace

PortHandle::PortHandle(const Command& command, LinesTo linesTo, std::string_view failed, bool quietWhenAbsent) {
    const std::optional<Target> target = FindTarget(command.port, failed, quietWhenAbsent, absent_, awaited_);
    if (!target) return;
    const std::int32_t number = target->library;

    found_ = std::make_unique<FoundModes>(target->path);
    const Attempt attempt = OpenOnce(number, command.params, linesTo);
    const OpenReport report = ParseOpenReport(attempt.lines);
    // Only the device the library had open is put back as it was found.
    if (!Opened(attempt.opened) || !SameDevice(report.path, target->path)) found_.reset();
    name_ = "port " + std::to_string(target->shown) + (report.path.empty() ? "" : " (" + report.path + ")");
    path_ = report.path;
    const bool good = Opened(attempt.opened) && report.failures.empty();
    if (good) {
        if (!command.quiet) PassOn(attempt.lines, linesTo);
        handle_ = attempt.opened;
        return;
    }
    // The library may have changed the device on its way: once every try below is over, what
    // was found is put back.
    struct PutBackLast {
        std::unique_ptr<FoundModes> found;
        ~PutBackLast() {
            if (found) found->PutBack();
        }
    } putBack{std::move(found_)};
    std::int32_t status = 1;
    if (Opened(attempt.opened)) QEV_UART_Close(attempt.opened, &status);
    absent_ = attempt.opened == nullptr || (!report.failures.empty() && TellsGone(report.failures.front()));
    if (absent_ && quietWhenAbsent) return;
    if (command.verbose) PassOn(attempt.lines, linesTo);
    if (attempt.opened == nullptr) {
        PrintError("there is no port " + std::to_string(target->shown) + " (see 'qev-uart list')");
        return;
    }
    std::string words;
    if (report.failures.empty()) {
        words = name_ + " could not be opened";
    } else {
        const OpenFailure& first = report.failures.front();
        const AccessRefusal refusal =
            first.step == OpenStep::Open ? WhyAccessDenied(report.path) : AccessRefusal::InUse;
        words = OpenFailureWords(name_, first, refusal);
        if (first.step == OpenStep::SetState) {
            bool rtsCtsLeft = command.keep;
            for (const auto& given : command.settings) rtsCtsLeft = rtsCtsLeft && given.first != "--rtscts";
            words += RefusedSettingsWords(RefusedAlone(number, command, linesTo), rtsCtsLeft);
        }
    }
    PrintError(words + std::string(failed));
}

PortHandle::~PortHandle() { Close(); }

std::unique_ptr<PortHandle> OpenWhenThere(const Command& command, LinesTo linesTo, const std::function<bool()>& stop,
                                          bool told, std::string_view awaited) {
    constexpr auto kTryEvery = std::chrono::milliseconds(500);
    constexpr auto kStopSeenWithin = std::chrono::milliseconds(50);
    while (!stop()) {
        std::unique_ptr<PortHandle> port;
        try {
            port = std::make_unique<PortHandle>(command, linesTo, std::string_view(), true);
        } catch (const wexception&) {
            // A device being plugged in is still filling in what the listing reads of it.
        }
        if (port && *port) return port;
        if (port && !port->Absent()) return nullptr;
        if (!told) {
            const std::string what = !awaited.empty() ? std::string(awaited)
                                     : port           ? port->Awaited()
                                                      : command.port + " to appear";
            PrintError("waiting for " + what + " (Ctrl-C gives up)");
        }
        told = true;
        for (auto waited = std::chrono::milliseconds(0); waited < kTryEvery && !stop(); waited += kStopSeenWithin) {
            std::this_thread::sleep_for(kStopSeenWithin);
        }
    }
    return nullptr;
}

void PortHandle::Close() {
    // A second caller waits until the first has put the device back.
    const std::lock_guard<std::mutex> hold(closing_);
    const HANDLE open = handle_.exchange(nullptr);
    if (open == nullptr) return;
    // Put back and let go of the program's own descriptor while the library still holds the
    // port, so that the library's close stays the device's last: the last close of a tty whose
    // driver still holds output waits out its closing time (30 s on cdc_acm), which the
    // library's close does not.
    if (found_) found_->PutBack();
    found_.reset();
    std::int32_t status = 1;
    QEV_UART_Close(open, &status);
}

}  // namespace host
