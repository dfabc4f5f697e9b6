// The display's lines as the program writes them: where its cursor stands after what was
// shown, so that a status line can start on a line of its own, and the carriage returns that
// the program's own lines need once the terminal no longer adds them. Touches nothing.
#pragma once

#include <string>
#include <string_view>

namespace host {

class LineStart {
public:
    // `shown` has gone to the display after everything before it.
    void Saw(std::string_view shown) {
        if (!shown.empty()) atStart_ = shown.back() == '\n';
    }
    // Nothing has been shown yet, or the last byte shown ended a line.
    bool AtStart() const { return atStart_; }

private:
    bool atStart_ = true;
};

// `text` with a CR before each LF that has none.
std::string CarriageReturnsAdded(std::string_view text);

}  // namespace host
