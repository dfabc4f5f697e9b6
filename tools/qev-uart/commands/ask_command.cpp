#include "commands/commands.h"

#include "core/hex_dump.h"
#include "core/reply_end.h"
#include "io/print.h"
#include "io/text_source.h"
#include "library/port_handle.h"
#include "library/write_text.h"
#include "platform/streams.h"
#include "platform/terminal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

constexpr std::uint64_t kDefaultTimeoutSeconds = 5;

// Closes the port once the time for the reply has run out, which ends the waiting read.
class ReplyTimer {
public:
    ReplyTimer(PortHandle& port, std::chrono::seconds limit)
        : thread_([this, &port, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
              expired_ = true;
              port.Close();
          }) {}
    ~ReplyTimer() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    ReplyTimer(const ReplyTimer&) = delete;
    ReplyTimer& operator=(const ReplyTimer&) = delete;

    bool Expired() const { return expired_; }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> expired_{false};
    std::thread thread_;  // last: it starts once the members above are ready
};

}  // namespace

int RunAsk(const Command& command) {
    const TextToSend toSend = TextOfCommand(command);
    if (toSend.status != 0) return toSend.status;
    // Standard input is read by now: the library may have a terminal of its own for its writes.
    const LibraryTerminal input(Stream::Input);
    if (!input.Ready()) {
        PrintError(input.Refusal("ask"));
        return 1;
    }
    const bool redirected = !IsTerminal(Stream::Output);
    PortHandle port(command, redirected ? LinesTo::Errors : LinesTo::Output, "; nothing was sent");
    if (!port) return 1;
    // Only now: the open moves standard output for its lines.
    LibraryTerminal output(Stream::Output);
    if (!output.Ready()) {
        PrintError(output.Refusal("ask"));
        return 1;
    }
    const InterruptHandler interrupt([&port] { port.Close(); });
    try {
        WriteText(port.Get(), toSend.text, IsTerminal(Stream::Errors));
    } catch (const wexception&) {
        if (interrupt.Interrupted()) return interrupt.ExitStatus();
        throw;
    }
    const ReplyTimer timer(port, std::chrono::seconds(command.timeoutSeconds.value_or(kDefaultTimeoutSeconds)));
    ReplyEnd end(command.count, command.until);
    HexDump hex;
    // A reply shown on the terminal is followed there, so that a message after it starts a line.
    const auto show = [&output, redirected](const std::string& shown) {
        if (!redirected) NoteShown(shown);
        return output.WriteData(shown);
    };
    bool written = true;
    while (written && !end.Reached() && !timer.Expired() && !interrupt.Interrupted()) {
        std::vector<unsigned char> bytes;
        try {
            QEV_UART_Read(port.Get(), &bytes);
        } catch (const wexception&) {
            // A read that starts just after the timer or an interrupt closed the port fails.
            if (timer.Expired() || interrupt.Interrupted()) break;
            throw;
        }
        const std::size_t take = end.Take(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        written = show(command.hex ? hex.Feed(bytes.data(), take)
                                   : std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take)));
    }
    if (command.hex && written) written = show(hex.Finish());
    if (!written) {
        PrintError("the reply could not be written to standard output");
        return 1;
    }
    if (interrupt.Interrupted()) return interrupt.ExitStatus();
    if (!end.Reached() && end.Bounded()) {
        PrintError("the reply did not end within " +
                   std::to_string(command.timeoutSeconds.value_or(kDefaultTimeoutSeconds)) +
                   " s: " + std::to_string(end.Received()) + " bytes came" +
                   (command.until ? ", without the text that ends it" : ""));
        return 1;
    }
    return 0;
}

}  // namespace host
