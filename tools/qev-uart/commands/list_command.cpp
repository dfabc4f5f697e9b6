#include "commands/commands.h"

#include "core/list_details.h"
#include "io/print.h"
#include "library/listing.h"
#include "platform/ports.h"

namespace host {

int RunList(const Command& command) {
    const Listing listing = ReadListing();
    std::vector<std::string> paths;
    for (const ListedPort& listed : listing.ports) paths.push_back(listed.path);
    // What the user saw: a number given later is checked against it.
    WriteListingRecord(paths);
    if (command.json) {
        std::vector<DetailedPort> ports;
        for (const ListedPort& listed : listing.ports) ports.push_back({listed, ReadDeviceDetails(listed)});
        PrintOut(ListingJson(ports));
    } else if (listing.ports.empty()) {
        // "No serial devices were found." is no port: standard output holds ports only.
        PrintErrorText(listing.text);
    } else if (!command.details) {
        PrintOut(listing.text);
    } else {
        for (const ListedPort& listed : listing.ports) PrintOut(DetailedBlock({listed, ReadDeviceDetails(listed)}));
    }
    return listing.status == 0 ? 0 : 1;
}

}  // namespace host
