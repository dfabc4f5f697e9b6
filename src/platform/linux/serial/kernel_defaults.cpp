#include "platform/posix/kernel/kernel.h"

#include <termios.h>

namespace kernel {

bool MadeByKernel(const LineAttributes& line) {
    // Linux's tty_std_termios, which every tty driver starts from (the serial core, usb-serial
    // and cdc_acm change only its control word).
    constexpr tcflag_t kInput = ICRNL | IXON;
    constexpr tcflag_t kOutput = OPOST | ONLCR;
    constexpr tcflag_t kLocal = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    return line.iflag == kInput && line.oflag == kOutput && line.lflag == kLocal;
}

}  // namespace kernel
