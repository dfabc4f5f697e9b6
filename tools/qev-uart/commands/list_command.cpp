#include "commands/commands.h"

#include "core/list_details.h"
#include "io/print.h"
#include "library/listing.h"
#include "platform/ports.h"

namespace host {

int RunList(const Command& command) {
    if (!command.details && !command.json) {
        std::int32_t status = 1;
        QEV_UART_List(&status);
        return status == 0 ? 0 : 1;
    }
    const Listing listing = ReadListing();
    std::vector<DetailedPort> ports;
    for (const ListedPort& listed : listing.ports) ports.push_back({listed, ReadDeviceDetails(listed)});
    if (command.json) {
        PrintOut(ListingJson(ports));
    } else if (ports.empty()) {
        PrintOut(listing.text);
    } else {
        for (const DetailedPort& port : ports) PrintOut(DetailedBlock(port));
    }
    return listing.status == 0 ? 0 : 1;
}

}  // namespace host
