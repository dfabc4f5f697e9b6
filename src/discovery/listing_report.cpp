#include "discovery/listing_report.h"

#include "discovery/enumeration.h"
#include "discovery/properties.h"
#include "messages/console.h"

namespace discovery {
namespace {

const WCHAR* YesNo(bool value) { return value ? QEV_W("TRUE") : QEV_W("FALSE"); }

}  // namespace

void ListSerialPorts(PortTable& table, std::int32_t* status) {
    *status = 1;
    const bool found = WalkSerialInterfaces(FailurePolicy::Print, [&table](const WString& path) {
        const WString portName = GetPortName(path);
        const bool restricted = IsRestricted(path);
        const bool inSystemContainer = IsInSystemContainer(path);
        const bool uwpAccessible = IsUwpAccessible(inSystemContainer, restricted);
        table.Append(path);
        messages::PrintWideChecked(
            QEV_W("%s\n    PortName: %s\n    In System Container: %s\n    Restricted: %s\n    UWP Accessible: %s\n\n"),
            {path.c_str(), portName.empty() ? QEV_W("(not set)") : portName.c_str(), YesNo(inSystemContainer),
             YesNo(restricted), YesNo(uwpAccessible)});
    });
    if (found) *status = 0;
}

}  // namespace discovery
