#include "discovery/enumeration.h"

#include "discovery/properties.h"
#include "messages/console.h"
#include "platform/api.h"

#include <vector>

namespace discovery {
namespace {

void ReportSizeFailure(FailurePolicy policy, ULONG length, CONFIGRET cr) {
    if (policy == FailurePolicy::Raise) {
        throw wexception(QEV_W("Failed to get size of device interface list. (length = %lu, cr = 0x%x)"), length, cr);
    }
    messages::StreamLine(
        {QEV_W("Failed to get size of device interface list.\nlength = "), length, QEV_W(", cr = "), cr});
}

void ReportListFailure(FailurePolicy policy, ULONG length, CONFIGRET cr) {
    if (policy == FailurePolicy::Raise) {
        throw wexception(QEV_W("Failed to get device interface list. (length = %lu, cr = 0x%x)"), length, cr);
    }
    messages::StreamLine({QEV_W("Failed to get device interface list.\nlength = "), length, QEV_W(", cr = "), cr});
}

}  // namespace

bool WalkSerialInterfaces(FailurePolicy policy, const std::function<void(const WString& path)>& visit) {
    GUID interfaceClass = GUID_DEVINTERFACE_COMPORT;

    ULONG length = 0;
    CONFIGRET cr = platform::CM_Get_Device_Interface_List_SizeW(&length, &interfaceClass, nullptr,
                                                                CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    if (cr != CR_SUCCESS || length == 0) ReportSizeFailure(policy, length, cr);

    std::vector<WCHAR> list(length, WCHAR{0});
    cr = platform::CM_Get_Device_Interface_ListW(&interfaceClass, nullptr, list.empty() ? nullptr : list.data(), length,
                                                 CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    if (cr != CR_SUCCESS || length == 0) ReportListFailure(policy, length, cr);

    // Without a length there is no buffer to look at: that counts as an empty list.
    if (list.empty() || list.front() == 0) {
        messages::PrintWide(QEV_W("No serial devices were found.\n"));
        return false;
    }

    // The walk stops at the first empty string and never runs past the buffer, whatever a
    // failed query left in it.
    list.back() = 0;
    // One string for every path in turn: it grows only for a path longer than those before.
    WString path;
    for (std::size_t at = 0; at < list.size() && list[at] != 0;) {
        path.assign(&list[at]);
        visit(path);
        at += path.size() + 1;
    }
    return true;
}

void EnumerateComPorts(PortTable& table) {
    WalkSerialInterfaces(FailurePolicy::Raise, [&table](const WString& path) {
        IsInSystemContainer(path);  // only its failure matters here
        table.Append(path);
    });
}

}  // namespace discovery
