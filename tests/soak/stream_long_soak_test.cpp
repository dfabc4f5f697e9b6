// A mebibyte from the peer through QEV_UART_Read in a loop: every byte arrives once and in
// order. Each read that delivers data pauses a second, so this takes about 17 minutes and
// runs only with `ctest -C long -L long`.
#include "library_read_stream.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamSoakLong, AMebibyteFromThePeerThroughLibraryReadsArrivesWholeAndInOrder) {
    testsupport::ReadThroughTheLibrary(1 << 20, 60 * 60 * 1000);
}

}  // namespace
