/*
 * Asks two peer libraries for their port lists and keeps only the counts.
 */
#include "peer_listings.h"

#include <QSerialPortInfo>
#include <libserialport.h>

namespace compare {

int LibserialportListing() {
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return -1;
    // A null pointer ends the array.
    int found = 0;
    while (ports[found] != nullptr) ++found;
    sp_free_port_list(ports);
    return found;
}

int QtListing() { return static_cast<int>(QSerialPortInfo::availablePorts().size()); }

}  // namespace compare
