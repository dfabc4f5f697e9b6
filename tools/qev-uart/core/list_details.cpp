/*
 * Renders ports, each the library's listing joined with qev-uart's own reading, as text or as
 * JSON. DetailedBlock adds lines below the block the library gave; ListingJson builds an array
 * from the separate fields. Both take an empty detail as unknown: the text leaves its line out,
 * the JSON keeps the key with null.
 */
#include "core/list_details.h"

#include <cstdio>

namespace host {
namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 are negative and would pass the test below 0x20;
        // as unsigned they are copied unchanged, so UTF-8 text stays as it is.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonValue(const std::string& text) { return text.empty() ? "null" : JsonString(text); }
const char* JsonBool(bool value) { return value ? "true" : "false"; }

// With one half alone the colon stays, as in "1a86:"; with neither the result is empty, so
// DetailedBlock shows no line for it.
std::string VidPid(const DeviceDetails& d) {
    return d.vendorId.empty() && d.productId.empty() ? std::string() : d.vendorId + ":" + d.productId;
}

}  // namespace

std::string DetailedBlock(const DetailedPort& port) {
    const DeviceDetails& d = port.details;
    std::string block = port.listed.block;
    // The block must not be empty here; the line break removed is put back by the return.
    block.pop_back();  // the empty line that ends it comes after the details
    const std::pair<const char*, std::string> fields[] = {
        {"Description", d.description},    {"Manufacturer", d.manufacturer}, {"VID:PID", VidPid(d)},
        {"Serial number", d.serialNumber}, {"Location", d.location},
    };
    std::string lines;
    for (const auto& [name, value] : fields) {
        if (!value.empty()) lines += "      " + std::string(name) + ": " + value + "\n";
    }
    block += lines.empty() ? "    (qev-uart's own reading: nothing more is known of this port)\n"
                           : "    (qev-uart's own reading, not the library's:)\n" + lines;
    return block + "\n";
}

std::string ListingJson(const std::vector<DetailedPort>& ports) {
    std::string out = "[";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const ListedPort& l = ports[i].listed;
        const DeviceDetails& d = ports[i].details;
        out += i == 0 ? "\n" : ",\n";
        // The path goes through JsonString, so an empty one is written as "" and not as null.
        out += "  {\"number\": " + std::to_string(i + 1) + ", \"path\": " + JsonString(l.path) +
               ", \"port_name\": " + JsonValue(l.name) + ", \"in_system_container\": " + JsonBool(l.inSystemContainer) +
               ", \"restricted\": " + JsonBool(l.restricted) + ", \"uwp_accessible\": " + JsonBool(l.uwpAccessible) +
               ",\n   \"qev_uart_reading\": {\"description\": " + JsonValue(d.description) +
               ", \"manufacturer\": " + JsonValue(d.manufacturer) + ", \"vid\": " + JsonValue(d.vendorId) +
               ", \"pid\": " + JsonValue(d.productId) + ", \"serial_number\": " + JsonValue(d.serialNumber) +
               ", \"location\": " + JsonValue(d.location) + "}}";
    }
    return out + (ports.empty() ? "]\n" : "\n]\n");
}

}  // namespace host
