// libserialport as its documentation suggests using it for blocking I/O. It has no time-out
// between bytes; the closest to "end the read 10 ms after the last byte" is
// sp_blocking_read_next, which returns as soon as anything is there: once without limit for
// the first byte, then again with 10 ms until a call times out with nothing.
#include "native_line.h"

#include <libserialport.h>

#include <cstring>

namespace compare {
namespace {

constexpr unsigned kIntervalMs = 10;

std::string Why(const char* step) {
    char* message = sp_last_error_message();
    std::string why = std::string(step) + ": " + (message != nullptr ? message : "failed");
    sp_free_error_message(message);
    return why;
}

class LibserialportLine : public NativeLine {
public:
    LibserialportLine() {
        std::memset(data_, 'x', sizeof data_);
        // Fields left at -1 are left as the port has them; 0.1.1's sp_new_config leaves
        // XON/XOFF unset rather than at -1, so it is set to what the other contenders leave.
        if (sp_new_config(&config_) == SP_OK) {
            sp_set_config_baudrate(config_, 115200);
            sp_set_config_bits(config_, 8);
            sp_set_config_parity(config_, SP_PARITY_NONE);
            sp_set_config_stopbits(config_, 1);
            sp_set_config_xon_xoff(config_, SP_XONXOFF_DISABLED);
        }
    }
    ~LibserialportLine() override { sp_free_config(config_); }

    bool open(const std::string& node) override {
        if (config_ == nullptr) return failed("sp_new_config failed");
        if (sp_get_port_by_name(node.c_str(), &port_) != SP_OK) return failed(Why("sp_get_port_by_name"));
        if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) {
            const std::string why = Why("sp_open");
            sp_free_port(port_);
            port_ = nullptr;
            return failed(why);
        }
        if (sp_set_config(port_, config_) != SP_OK) {
            const std::string why = Why("sp_set_config");
            close();
            return failed(why);
        }
        return true;
    }

    void close() override {
        sp_close(port_);
        sp_free_port(port_);
        port_ = nullptr;
    }

    bool write1023() override {
        // The byte count comes back in the enumeration's type.
        const int written = sp_blocking_write(port_, data_, sizeof data_, 0);
        if (written != static_cast<int>(sizeof data_)) return failed(Why("sp_blocking_write"));
        // Once the bytes have left, as the library's write ends.
        return sp_drain(port_) == SP_OK || failed(Why("sp_drain"));
    }

    std::size_t readBurst() override {
        int r = sp_blocking_read_next(port_, buffer_, sizeof buffer_, 0);
        if (r <= 0) return 0;
        auto received = static_cast<std::size_t>(r);
        while (received < sizeof buffer_) {
            r = sp_blocking_read_next(port_, buffer_ + received, sizeof buffer_ - received, kIntervalMs);
            if (r <= 0) break;
            received += static_cast<std::size_t>(r);
        }
        return received;
    }

private:
    sp_port* port_ = nullptr;
    sp_port_config* config_ = nullptr;
    char data_[1023];
    unsigned char buffer_[1024] = {};
};

}  // namespace

std::unique_ptr<NativeLine> MakeLibserialportLine() { return std::make_unique<LibserialportLine>(); }

}  // namespace compare
