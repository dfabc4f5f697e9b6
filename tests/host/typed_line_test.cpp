// The line typed at a prompt inside term, key by key.
#include "core/typed_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

struct Typed {
    std::string keys;
    std::optional<std::string> line;  // none: cancelled, or not ended
    std::string shown;
};

TEST(TypedLine, EditsCancelsAndKeepsEscapeSequencesOut) {
    const Typed cases[] = {
        {"abc\r", "abc", "abc\n"},
        {"abc\n", "abc", "abc\n"},
        {"ab\x03"
         "cd\r",
         std::nullopt, "ab\n"},
        {"\x04", std::nullopt, "\n"},
        {"a\x04"
         "b\r",
         "ab", "ab\n"},  // Ctrl-D ends only an empty line
        {"ab\x7f"
         "c\r",
         "ac", "ab\b \bc\n"},
        {"\xC3\xA9\x7f"
         "e\r",
         "e", "\xC3\xA9\b \be\n"},  // Backspace takes the whole character
        {"\x7f"
         "a\r",
         "a", "a\n"},
        {"ab\x15"
         "c\r",
         "c", "ab\b \b\b \bc\n"},
        // Arrow keys, a function key, Alt-x: none is part of the line or shown.
        {"/no\x1b[D\x1b[C\x1bOP\x1b[15~\x1bx"
         "w\r",
         "/now", "/now\n"},
        {"a\tb\x01\r", "ab", "ab\n"},
        {"ab", std::nullopt, "ab"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.keys);
        TypedLine line;
        std::string shown;
        for (const char key : c.keys) shown += line.Take(key);
        EXPECT_EQ(shown, c.shown);
        const std::optional<std::string> got =
            line.Done() && !line.Cancelled() ? std::optional<std::string>(line.Text()) : std::nullopt;
        EXPECT_EQ(got, c.line);
    }
    // After the end, keys are not taken.
    TypedLine ended;
    for (const char key : std::string("a\rb")) ended.Take(key);
    EXPECT_EQ(ended.Text(), "a");
}

}  // namespace
}  // namespace host
