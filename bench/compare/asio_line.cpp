// Boost.Asio's serial_port as a host would use it for opening and writing: set_option for the
// four settings, asio::write for the bytes and, since asio::write returns once the bytes are
// handed to the driver, tcdrain on its native handle to end once they have left.
#include "native_line.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/write.hpp>

#include <cstring>
#include <termios.h>

namespace compare {
namespace {

class AsioLine : public NativeLine {
public:
    AsioLine() : port_(context_) { std::memset(data_, 'x', sizeof data_); }

    bool open(const std::string& node) override {
        using boost::asio::serial_port_base;
        boost::system::error_code error;
        port_.open(node, error);
        if (!error) port_.set_option(serial_port_base::baud_rate(115200), error);
        if (!error) port_.set_option(serial_port_base::character_size(8), error);
        if (!error) port_.set_option(serial_port_base::parity(serial_port_base::parity::none), error);
        if (!error) port_.set_option(serial_port_base::stop_bits(serial_port_base::stop_bits::one), error);
        if (error) {
            port_.close(error);
            return failed("serial_port: " + error.message());
        }
        return true;
    }

    void close() override {
        boost::system::error_code ignored;
        port_.close(ignored);
    }

    bool write1023() override {
        boost::system::error_code error;
        boost::asio::write(port_, boost::asio::buffer(data_, sizeof data_), error);
        if (error) return failed("asio::write: " + error.message());
        return ::tcdrain(port_.native_handle()) == 0 || failed("tcdrain failed");
    }

    // Not measured: the reads compare the library's time-out between bytes, which Asio has not.
    std::size_t readBurst() override { return 0; }

private:
    boost::asio::io_context context_;
    boost::asio::serial_port port_;
    char data_[1023];
};

}  // namespace

std::unique_ptr<NativeLine> MakeAsioLine() { return std::make_unique<AsioLine>(); }

}  // namespace compare
