// A whole session with a peer on the other end of the port: open with line settings, send a
// text, take in the peer's bytes into a vector the DLL has to grow, close.
#include "scenarios.h"

namespace testsupport {
namespace {

std::vector<unsigned char> FromHex(const std::wstring& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

}  // namespace

// PORT TEXT HEX: sends TEXT, then expects the peer to answer with the bytes HEX.
int Exchange(Report& report, const Arguments& args) {
    if (args.size() != 3) return kUsage;
    const HANDLE port = OpenPort(report, PortNumber(args, 0));
    if (port == nullptr) return kFailed;

    const std::wstring& text = args[1];
    std::int32_t status = -1;
    const std::int32_t written = QEV_UART_Write(port, text.c_str(), static_cast<std::int32_t>(text.size()), &status);
    report.Check(written != 0 && status == 0,
                 "write: result " + std::to_string(written) + ", status " + std::to_string(status));

    // Full to capacity, so the DLL must move it to larger storage from its side of the
    // boundary; this side then grows and frees that storage.
    const std::vector<unsigned char> held = {0xA0, 0xA1, 0xA2, 0xA3};
    std::vector<unsigned char> bytes(held);
    bytes.shrink_to_fit();
    const std::size_t capacity = bytes.capacity();
    const std::int32_t read = QEV_UART_Read(port, &bytes);
    report.Check(read == 0, "read: result " + std::to_string(read));

    std::vector<unsigned char> expected = held;
    const std::vector<unsigned char> peer = FromHex(args[2]);
    expected.insert(expected.end(), peer.begin(), peer.end());
    report.Check(bytes == expected, "read: vector holds " + ToHex(bytes) + ", expected " + ToHex(expected));
    report.Check(bytes.capacity() > capacity, "read: the DLL grew the vector's storage");
    bytes.insert(bytes.end(), 4096, 0x55);
    report.Check(bytes.size() == expected.size() + 4096 && bytes[held.size()] == expected[held.size()],
                 "the host grows the vector the DLL handed back");

    status = -1;
    const std::int32_t closed = QEV_UART_Close(port, &status);
    report.Check(closed != 0 && status == 0,
                 "close: result " + std::to_string(closed) + ", status " + std::to_string(status));
    return report.ExitCode();
}

// PORT: opens and closes; the suite checks what the DLL printed on the way.
int OpenAndClose(Report& report, const Arguments& args) {
    if (args.size() != 1) return kUsage;
    const QEV_UART_PARAMS params = LineSettings();
    std::int32_t status = -1;
    const HANDLE port = QEV_UART_Open(PortNumber(args, 0), &params, &status);
    report.Note("status=" + std::to_string(status));
    report.Note(port == nullptr ? "handle=null" : port == INVALID_HANDLE_VALUE ? "handle=invalid" : "handle=open");
    if (port != nullptr && port != INVALID_HANDLE_VALUE) {
        std::int32_t closeStatus = -1;
        report.Check(QEV_UART_Close(port, &closeStatus) != 0 && closeStatus == 0, "close");
    }
    return report.ExitCode();
}

}  // namespace testsupport
