// The listing calls of the peers that run in this process. libserialport opens the 8250 ports
// it finds to tell a UART from a placeholder, so they run only where no real serial device can
// be reached: a private system whose /dev holds none.
#pragma once

namespace compare {

// sp_list_ports and sp_free_port_list: the ports found, or -1.
int LibserialportListing();

// QSerialPortInfo::availablePorts(): the ports found.
int QtListing();

}  // namespace compare
