// The library as a host uses it: through its exports only.
#include "native_line.h"

#include "QEV_SDK_Uart.h"

#include <vector>

namespace compare {
namespace {

// After each write the benchmark waits for 1023 bytes at the far end, so each unit has to leave as
// one byte.
constexpr int kUnits = 1023;

// Makes an exception's text fit the narrow failure reason: units below 0x80 pass unchanged, each
// other one becomes '?'.
std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; *text != 0; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

class LibraryLine : public NativeLine {
public:
    LibraryLine() : text_(kUnits, u'x') { bytes_.reserve(4096); }

    bool open(const std::string&) override {
        QEV_UART_PARAMS params{};
        params.Dcb.BaudRate = 115200;
        params.Dcb.ByteSize = 8;
        params.Dcb.Parity = 0;  // none
        params.Dcb.StopBits = 0;  // one
        params.ParamMask = QEV_UART_PARAMS::BaudSet | QEV_UART_PARAMS::ByteSizeSet | QEV_UART_PARAMS::ParitySet |
                           QEV_UART_PARAMS::StopBitsSet;
        // Starts as a failure, so a call that leaves the status untouched is not taken for a
        // success.
        std::int32_t status = 1;
        try {
            // The library opens by number, so the node argument goes unused; the benchmark's setup
            // has to make that node port 1.
            port_ = QEV_UART_Open(1, &params, &status);
        } catch (const wexception& e) {
            return failed("QEV_UART_Open raised: " + Narrow(e.what()));
        }
        if (status != 0 || port_ == nullptr || port_ == INVALID_HANDLE_VALUE) return failed("QEV_UART_Open failed");
        return true;
    }

    void close() override {
        std::int32_t status = 1;
        QEV_UART_Close(port_, &status);
        port_ = nullptr;
    }

    bool write1023() override {
        std::int32_t status = 1;
        try {
            QEV_UART_Write(port_, text_.data(), kUnits, &status);
        } catch (const wexception& e) {
            return failed("QEV_UART_Write raised: " + Narrow(e.what()));
        }
        return status == 0 || failed("QEV_UART_Write left status " + std::to_string(status));
    }

    std::size_t readBurst() override {
        // Clearing keeps the capacity reserved in the constructor, so short bursts need no new
        // allocation for this vector.
        bytes_.clear();
        try {
            QEV_UART_Read(port_, &bytes_);
        } catch (const wexception& e) {
            // The reason is recorded and the count of bytes stored so far still returned; the
            // caller notices a failure by comparing that count with the burst's length.
            failed("QEV_UART_Read raised: " + Narrow(e.what()));
        }
        return bytes_.size();
    }

private:
    HANDLE port_ = nullptr;
    std::u16string text_;
    std::vector<unsigned char> bytes_;
};

}  // namespace

std::unique_ptr<NativeLine> MakeLibraryLine() { return std::make_unique<LibraryLine>(); }

}  // namespace compare
