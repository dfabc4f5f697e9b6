#include "core/reply_end.h"

#include <algorithm>
#include <utility>

namespace host {

ReplyEnd::ReplyEnd(std::optional<std::uint64_t> count, std::optional<std::string> until)
    : count_(count), until_(std::move(until).value_or("")) {}

std::size_t ReplyEnd::Take(std::string_view bytes) {
    if (reached_) return 0;
    std::size_t take = bytes.size();
    if (count_) take = static_cast<std::size_t>(std::min<std::uint64_t>(take, *count_ - received_));
    if (!until_.empty()) {
        // The end text may begin in an earlier piece: look in what was kept of it and the new.
        const std::size_t kept = tail_.size();
        const std::string window = tail_ + std::string(bytes.substr(0, take));
        const std::size_t at = window.find(until_);
        if (at != std::string::npos) {
            take = at + until_.size() - kept;
            reached_ = true;
        } else {
            tail_ = window.substr(window.size() - std::min(window.size(), until_.size() - 1));
        }
    }
    received_ += take;
    if (count_ && received_ >= *count_) reached_ = true;
    return take;
}

}  // namespace host
