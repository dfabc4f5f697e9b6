#include "discovery/listing_report.h"

#include "discovery/enumeration.h"
#include "discovery/properties.h"
#include "messages/console.h"

#include <cstddef>

namespace discovery {
namespace {

const WCHAR* YesNo(bool value) { return value ? QEV_W("TRUE") : QEV_W("FALSE"); }

// Room for a block with a path and a port name of common length; a longer block grows it.
constexpr std::size_t kBlockUnits = 512;

}  // namespace

void ListSerialPorts(PortTable& table, std::int32_t* status) {
    *status = 1;
    // Every block is formatted into this one string, so that a port costs no text of its own.
    WString block;
    block.reserve(kBlockUnits);
    const bool found = WalkSerialInterfaces(FailurePolicy::Print, [&table, &block](const WString& path) {
        const WString portName = GetPortName(path);
        const bool restricted = IsRestricted(path);
        const bool inSystemContainer = IsInSystemContainer(path);
        const bool uwpAccessible = IsUwpAccessible(inSystemContainer, restricted);
        table.Append(path);
        messages::PrintWideChecked(
            block,
            QEV_W("%s\n    PortName: %s\n    In System Container: %s\n    Restricted: %s\n    UWP Accessible: %s\n\n"),
            {path.c_str(), portName.empty() ? QEV_W("(not set)") : portName.c_str(), YesNo(inSystemContainer),
             YesNo(restricted), YesNo(uwpAccessible)});
    });
    if (found) *status = 0;
}

}  // namespace discovery
