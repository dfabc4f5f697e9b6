#include "core/received_view.h"

#include "core/display_lines.h"

namespace host {

std::string ReceivedView::Feed(std::string_view bytes, bool hex, std::string_view stamp) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (hex != hex_) stamper_.LineEnded();
    hex_ = hex;
    if (hex) return stamper_.Feed(CarriageReturnsAdded(dump_.Feed(data, bytes.size())), stamp);
    // The status line that said the view changed has ended a hexadecimal line left open.
    dump_.Finish();
    return stamper_.Feed(MapReceived(bytes, map_), stamp);
}

}  // namespace host
