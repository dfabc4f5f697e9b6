/*
 * Writes string views to the C output streams.
 */
#include "io/print.h"

#include <cstdio>

namespace host {

void PrintOut(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void PrintError(std::string_view message) {
    // The length is passed along because a view need not end in a null.
    std::fprintf(stderr, "qev-uart: %.*s\n", static_cast<int>(message.size()), message.data());
}

void PrintErrorText(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace host
