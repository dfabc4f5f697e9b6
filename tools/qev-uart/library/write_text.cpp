#include "library/write_text.h"

#include "core/progress.h"
#include "core/unicode.h"
#include "io/print.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kRedrawEvery{250};

// The progress line, drawn again while a write waits, so that a port that takes nothing shows
// as stalled instead of keeping the rate of its last write. It ends with its own line break
// whatever ends the send, so that an error after it starts a line of its own.
class ProgressShown {
public:
    explicit ProgressShown(std::uint64_t total) : total_(total), start_(Clock::now()), last_(start_) {
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!cv_.wait_for(lock, kRedrawEvery, [this] { return done_; })) Draw();
        });
    }
    ~ProgressShown() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            Draw();
        }
        cv_.notify_one();
        thread_.join();
        PrintErrorText("\n");
    }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

    void Taken(std::uint64_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_ += bytes;
        last_ = Clock::now();
        Draw();
    }

private:
    // With the mutex held.
    void Draw() {
        const Clock::time_point now = Clock::now();
        const std::chrono::duration<double> elapsed = now - start_;
        const std::chrono::duration<double> idle = now - last_;
        PrintErrorText("\r" + ProgressLine(sent_, total_, elapsed.count(), idle.count()) + "    ");
    }

    const std::uint64_t total_;
    const Clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::uint64_t sent_ = 0;
    Clock::time_point last_;
    bool done_ = false;
    std::thread thread_;  // last: it starts once the members above are ready
};

}  // namespace

void WriteText(HANDLE handle, std::string_view utf8, bool showProgress) {
    const WideString text = Utf8ToUtf16(utf8);
    std::optional<ProgressShown> progress;
    if (showProgress && utf8.size() > kProgressFrom) progress.emplace(utf8.size());
    for (const WideView piece : SplitForWrite(text)) {
        // The library takes exactly `count` units of the text: a piece needs no terminator.
        std::int32_t status = 1;
        QEV_UART_Write(handle, piece.data(), static_cast<std::int32_t>(piece.size()), &status);
        if (progress) progress->Taken(Utf16ToUtf8(piece).size());
    }
}

}  // namespace host
