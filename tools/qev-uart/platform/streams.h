// The standard streams as the program uses them beside the library, which needs a terminal
// (a console) on standard input for every write and on standard output for every read. One
// implementation per platform.
#pragma once

#include <string>
#include <string_view>

namespace host {

enum class Stream { Input, Output, Errors };

bool IsTerminal(Stream stream);

// All of standard input, byte for byte, to its end. Throws std::runtime_error when it
// cannot be read.
std::string ReadStandardInput();

// While it lives, the library finds a terminal on `stream` (Input or Output) even when the
// program's own stream is redirected: a pseudo-terminal of the program's own on POSIX, the
// console on Windows. The redirected stream stays the program's: received bytes go there.
class LibraryTerminal {
public:
    explicit LibraryTerminal(Stream stream);
    ~LibraryTerminal();
    LibraryTerminal(const LibraryTerminal&) = delete;
    LibraryTerminal& operator=(const LibraryTerminal&) = delete;

    // The library has a terminal on the stream; when not, Refusal() says why.
    bool Ready() const { return problem_.empty(); }
    // What `command` says when the library has no terminal on the stream, and why.
    std::string Refusal(std::string_view command) const {
        return std::string(command) + " needs a terminal for the library's " +
               (stream_ == Stream::Input ? "writes" : "reads") + ", and none could be had (" + problem_ +
               "): run it in a terminal";
    }

    // Output: writes `bytes` to where standard output led when the program started, as
    // they are; false when they could not be written.
    bool WriteData(std::string_view bytes);

private:
    Stream stream_;
    std::string problem_;
    // Each platform's build uses its own pair only.
    [[maybe_unused]] int saved_ = -1;  // POSIX: the program's own stream, moved aside
    [[maybe_unused]] int master_ = -1;  // POSIX: the pseudo-terminal's master, which keeps it from hanging up
    [[maybe_unused]] void* console_ = nullptr;  // Windows: the console handle given to the library
    [[maybe_unused]] void* original_ = nullptr;  // Windows: the standard handle it replaced
};

}  // namespace host
