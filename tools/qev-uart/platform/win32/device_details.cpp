// The details of a COM port from SetupAPI: the device whose COM port interface has the
// listed path gives its description, maker, hardware id (VID and PID), instance id (the
// serial number of a USB device) and location.
#include "platform/ports.h"

#include "core/unicode.h"

#include <windows.h>

#include <setupapi.h>

#include <cwctype>
#include <string>
#include <vector>

namespace host {
namespace {

// The device interface class of COM ports (GUID_DEVINTERFACE_COMPORT, from the driver kit).
constexpr GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

std::string Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    WCHAR value[512] = {};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(value),
                                           sizeof value - sizeof(WCHAR), nullptr)) {
        return {};
    }
    return Utf16ToUtf8(value);
}

bool SamePath(std::wstring a, std::wstring b) {
    for (auto& c : a) c = static_cast<wchar_t>(std::towlower(c));
    for (auto& c : b) c = static_cast<wchar_t>(std::towlower(c));
    return a == b;
}

// "USB\VID_0403&PID_6001&REV_0600" gives 0403 and 6001.
std::string IdAfter(const std::string& hardwareId, const std::string& marker) {
    const std::size_t at = hardwareId.find(marker);
    return at == std::string::npos ? std::string() : hardwareId.substr(at + marker.size(), 4);
}

}  // namespace

DeviceDetails ReadDeviceDetails(const ListedPort& port) {
    DeviceDetails details;
    const HDEVINFO set =
        SetupDiGetClassDevsW(&kComPortInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return details;
    const WideString wanted = Utf8ToUtf16(port.path);
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &kComPortInterface, i, &entry); ++i) {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<unsigned char> storage(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, &device)) continue;
        if (!SamePath(detail->DevicePath, std::wstring(wanted.begin(), wanted.end()))) continue;
        details.description = Property(set, device, SPDRP_FRIENDLYNAME);
        if (details.description.empty()) details.description = Property(set, device, SPDRP_DEVICEDESC);
        details.manufacturer = Property(set, device, SPDRP_MFG);
        const std::string hardwareId = Property(set, device, SPDRP_HARDWAREID);
        details.vendorId = IdAfter(hardwareId, "VID_");
        details.productId = IdAfter(hardwareId, "PID_");
        details.location = Property(set, device, SPDRP_LOCATION_INFORMATION);
        WCHAR instance[512] = {};
        if (hardwareId.rfind("USB\\", 0) == 0 && SetupDiGetDeviceInstanceIdW(set, &device, instance, 511, nullptr)) {
            // A USB device with a serial number of its own has it as the last part of its
            // instance id; one without gets a made-up part with '&' in it.
            const std::string id = Utf16ToUtf8(instance);
            const std::string last = id.substr(id.rfind('\\') + 1);
            if (last.find('&') == std::string::npos) details.serialNumber = last;
        }
        break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return details;
}

}  // namespace host
