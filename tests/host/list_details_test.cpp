/*
 * Checks the two ways a listed port is written out with the details read for it: as a text block
 * and as JSON. Both tests start from the same adapter, made by parsing a printed block and filling
 * in six detail strings, then empty some fields to see how unknown values come out.
 */
#include "core/list_details.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace host {
namespace {

// A block as the library prints it, closing empty line included.
constexpr std::string_view kBlock =
    "/dev/ttyUSB0\n    PortName: ttyUSB0\n    In System Container: FALSE\n    Restricted: FALSE\n"
    "    UWP Accessible: TRUE\n\n";

DetailedPort Adapter() {
    DetailedPort port;
    // at(0) throws if the block does not parse, so the test fails there instead of reading past an
    // empty list.
    port.listed = ParseListing(kBlock).at(0);
    port.details = {"FT232R USB UART", "FTDI", "0403", "6001", "A10K3BXZ", "1-1:1.0"};
    return port;
}

TEST(ListDetails, AddsTheDetailsKnownBelowTheLibrarysBlockMarkedAsQevUartsOwn) {
    // The block loses its last character, the closing empty line, because the details go in before
    // it and the line comes back after them.
    EXPECT_EQ(DetailedBlock(Adapter()),
              std::string(kBlock.substr(0, kBlock.size() - 1)) +
                  "    (qev-uart's own reading, not the library's:)\n"
                  "      Description: FT232R USB UART\n      Manufacturer: FTDI\n      VID:PID: 0403:6001\n"
                  "      Serial number: A10K3BXZ\n      Location: 1-1:1.0\n\n");
    DetailedPort bare = Adapter();
    bare.details = {};
    // With only the location known, its line must follow the heading directly: empty details get
    // no line of their own.
    bare.details.location = "1-2:1.0";
    EXPECT_NE(DetailedBlock(bare).find("not the library's:)\n      Location: 1-2:1.0\n\n"), std::string::npos);
    bare.details = {};
    EXPECT_NE(DetailedBlock(bare).find("nothing more is known"), std::string::npos);
}

TEST(ListDetails, WritesJsonWithNullsForWhatIsNotKnownAndEscapes) {
    DetailedPort odd = Adapter();
    odd.listed.path = "C:\\\"x\"\n";
    odd.listed.name = "";
    odd.details = {};
    EXPECT_EQ(
        ListingJson({Adapter(), odd}),
        "[\n"
        "  {\"number\": 1, \"path\": \"/dev/ttyUSB0\", \"port_name\": \"ttyUSB0\", \"in_system_container\": false, "
        "\"restricted\": false, \"uwp_accessible\": true,\n"
        "   \"qev_uart_reading\": {\"description\": \"FT232R USB UART\", \"manufacturer\": \"FTDI\", "
        "\"vid\": \"0403\", \"pid\": \"6001\", \"serial_number\": \"A10K3BXZ\", \"location\": \"1-1:1.0\"}},\n"
        "  {\"number\": 2, \"path\": \"C:\\\\\\\"x\\\"\\u000a\", \"port_name\": null, \"in_system_container\": false, "
        "\"restricted\": false, \"uwp_accessible\": true,\n"
        "   \"qev_uart_reading\": {\"description\": null, \"manufacturer\": null, \"vid\": null, \"pid\": null, "
        "\"serial_number\": null, \"location\": null}}\n"
        "]\n");
    EXPECT_EQ(ListingJson({}), "[]\n");
}

}  // namespace
}  // namespace host
