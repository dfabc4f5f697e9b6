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
    // The blocks are one report, converted and written at once; what a failure cuts short
    // is printed before the failure goes on.
    WString report;
    WString block;
    block.reserve(kBlockUnits);
    bool found = false;
    try {
        found = WalkSerialInterfaces(FailurePolicy::Print, [&table, &report, &block](const WString& path) {
            const WString portName = GetPortName(path);
            const bool restricted = IsRestricted(path);
            const bool inSystemContainer = IsInSystemContainer(path);
            const bool uwpAccessible = IsUwpAccessible(inSystemContainer, restricted);
            table.Append(path);
            messages::AppendWide(
                report, block,
                QEV_W("%s\n    PortName: %s\n    In System Container: %s\n    Restricted: %s\n    UWP Accessible: "
                      "%s\n\n"),
                {path.c_str(), portName.empty() ? QEV_W("(not set)") : portName.c_str(), YesNo(inSystemContainer),
                 YesNo(restricted), YesNo(uwpAccessible)});
        });
    } catch (...) {
        messages::PrintReportChecked(report);
        throw;
    }
    messages::PrintReportChecked(report);
    if (found) *status = 0;
}

}  // namespace discovery
