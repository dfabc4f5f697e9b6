// Where what a port receives is to end: after a count of bytes (recv's and ask's --count), or
// just after a text that ends it (ask's --until). Reading it touches nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class ReplyEnd {
public:
    ReplyEnd(std::optional<std::uint64_t> count, std::optional<std::string> until);

    // Takes the next bytes of the reply; returns how many of them belong to it (the rest come
    // after its end).
    std::size_t Take(std::string_view bytes);

    // The reply has ended as asked.
    bool Reached() const { return reached_; }
    // It has an end to reach (a count or a text); without one, it lasts as long as the time.
    bool Bounded() const { return count_.has_value() || !until_.empty(); }
    std::uint64_t Received() const { return received_; }

private:
    std::optional<std::uint64_t> count_;
    std::string until_;
    std::string tail_;  // the last bytes taken, as many as the end text may need
    std::uint64_t received_ = 0;
    bool reached_ = false;
};

}  // namespace host
