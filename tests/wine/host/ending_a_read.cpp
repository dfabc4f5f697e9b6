// Ending a read that waits for data, from another thread.
#include "scenarios.h"

#include <windows.h>

#include <thread>

namespace testsupport {
namespace {

struct ReadOutcome {
    std::int32_t result = -1;
    bool raised = false;
    std::wstring message;
};

ReadOutcome ReadOn(HANDLE port, std::vector<unsigned char>& bytes) {
    ReadOutcome outcome;
    try {
        outcome.result = QEV_UART_Read(port, &bytes);
    } catch (const wexception& e) {
        outcome.raised = true;
        outcome.message = e.what();
    }
    return outcome;
}

const std::vector<unsigned char> kHeld = {7, 8, 9};

}  // namespace

// PORT: cancels the port's I/O while the read waits; the read returns 0 quietly.
int CancelWaitingRead(Report& report, const Arguments& args) {
    if (args.size() != 1) return kUsage;
    const HANDLE port = OpenPort(report, PortNumber(args, 0));
    if (port == nullptr) return kFailed;

    std::vector<unsigned char> bytes = kHeld;
    ReadOutcome outcome;
    std::thread reader([&] { outcome = ReadOn(port, bytes); });
    // Nothing is cancelled until the request is in flight, so try until something is.
    bool cancelled = false;
    for (int attempt = 0; attempt < 200 && !cancelled; ++attempt) {
        Sleep(50);
        cancelled = CancelIoEx(port, nullptr) != 0;
    }
    if (!report.Check(cancelled, "a waiting request was cancelled")) {
        report.Note("the read never started waiting; giving up on it");
        std::fflush(nullptr);
        ExitProcess(kFailed);
    }
    reader.join();
    report.Check(!outcome.raised, "read raised nothing" + (outcome.raised ? ": " + Utf8(outcome.message) : ""));
    report.Check(outcome.result == 0 && bytes == kHeld, "read returned 0 with nothing appended");
    std::int32_t status = -1;
    QEV_UART_Close(port, &status);
    return report.ExitCode();
}

// PORT: closes the handle while the read waits. Windows ends the request as aborted (995)
// and the read returns quietly; wine 8 ends it with ERROR_HANDLES_CLOSED (676), which the
// library, as it should for any other code, raises.
int CloseDuringRead(Report& report, const Arguments& args) {
    if (args.size() != 1) return kUsage;
    const HANDLE port = OpenPort(report, PortNumber(args, 0));
    if (port == nullptr) return kFailed;

    std::vector<unsigned char> bytes = kHeld;
    ReadOutcome outcome;
    std::thread reader([&] { outcome = ReadOn(port, bytes); });
    // The request is made at once; this leaves it ample time to be waiting.
    Sleep(1000);
    std::int32_t status = -1;
    report.Check(QEV_UART_Close(port, &status) != 0 && status == 0, "close while the read waits");
    reader.join();
    report.Check(bytes == kHeld, "nothing appended");

    if (!outcome.raised) {
        report.Check(outcome.result == 0, "read returned 0 quietly, as on Windows");
        return report.ExitCode();
    }
    const bool wineAnswer = outcome.message == L"GetOverlappedResult() for ReadFile() failed. (GetLastError() = 0x2a4)";
    report.Check(wineAnswer, "read raised \"" + Utf8(outcome.message) + "\"");
    if (report.ExitCode() != kPassed) return kFailed;
    report.Note("wine difference: the closed handle ended the read with 676, not 995");
    return kWineDifference;
}

}  // namespace testsupport
