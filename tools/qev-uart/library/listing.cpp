#include "library/listing.h"

#include "QEV_SDK_Uart.h"
#include "io/print.h"
#include "platform/stdout_capture.h"

namespace host {

Listing ReadListing() {
    Listing listing;
    StdoutCapture capture;
    try {
        QEV_UART_List(&listing.status);
    } catch (...) {
        // The blocks before the failure are shown, as a plain listing shows them.
        PrintOut(capture.Finish());
        throw;
    }
    listing.text = capture.Finish();
    listing.ports = ParseListing(listing.text);
    return listing;
}

}  // namespace host
